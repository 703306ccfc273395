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
    StartBoard(after);
    ReadBoardCmos(after, kCompared.first, kNoneLeftOut);
    place = " on the board";
    name = "";
  }
  SameVersion(before, CString(path), after, place, name);
  if (WriteCmosChanges(before.cmos, after.cmos, kCompared) > 0)
    EndRun(kExitDiffers);
  Fatal("No byte of 0x0E-0x7F differs.", kExitDone);
}
