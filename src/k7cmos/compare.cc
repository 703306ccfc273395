// k7cmos /c: the bytes in which a saved dump differs from CMOS now, or from
// a second dump.
#include "../base/cmos_layout.h"
#include "../cmos/cmos_diff.h"
#include "../console/console.h"
#include "dump_file.h"
#include "modes.h"

namespace {

// All but the clock, whose registers change by themselves.
const CmosSpan kCompared = {kClockEnd, kCmosLast, nullptr, 0};

DumpRead before, after;

}  // namespace

void RunCompare(Text& path, Text& other) {
  if (!ReadDumpFile(path, before)) EndRun(kExitUnreadable);
  const char* place = " in ";
  const char* name = CString(other);
  if (other.length > 0) {
    if (!ReadDumpFile(other, after)) EndRun(kExitUnreadable);
  } else {
    // A board that cannot be read is no difference: 2, as for a file.
    StartBoard(after, kExitUnreadable);
    ReadBoardCmos(after, false);
    place = " on the board";
    name = "";
  }
  bool same = SameVersion(before, CString(path), after, place, name);
  bool differ = WriteCmosChanges(before.cmos, after.cmos, kCompared) > 0;
  if (!differ) WriteLine("No byte of " PAST_CLOCK_SPAN " differs.");
  // Two versions tell more than any byte: a dump of another BIOS is no
  // backup of this board, even with every byte the same.
  EndRun(!same ? kExitOtherVersion : differ ? kExitDiffers : kExitDone);
}
