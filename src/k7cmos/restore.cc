// k7cmos /r: puts the bytes of a saved dump back into CMOS, the way the
// setting modes write: data first, checksums last, with no break between.
#include "../base/cmos_layout.h"
#include "../cmos/cmos_diff.h"
#include "../console/console.h"
#include "../machine/machine.h"
#include "dump_file.h"
#include "modes.h"

namespace {

const Byte kLeftOut[] = {kCentury};
const CmosSpan kRestored = {kRestoreFirst, kCmosLast, kLeftOut, 1};
// Each high byte first: written after every byte they cover.
const Byte kChecksums[] = {kStandardChecksumHigh, kStandardChecksumLow,
                           kSetupChecksumHigh, kSetupChecksumLow};

DumpRead file, board;

// Nothing in here may call the operating system: a break is only taken
// inside such a call, so the board never holds new bytes under an old
// checksum.
void WriteDifferences() {
  for (int i = kRestored.first; i <= kRestored.last; ++i)
    if (IsSetupData(i) && board.cmos[i] != file.cmos[i])
      WriteCmos(static_cast<Byte>(i), file.cmos[i]);
  for (Byte checksum : kChecksums)
    if (board.cmos[checksum] != file.cmos[checksum])
      WriteCmos(checksum, file.cmos[checksum]);
}

// Every byte of the span (all but the century) read back: true when all
// hold the file's values, else a line for each that does not.
bool AllTaken() {
  bool taken = true;
  for (int i = kRestored.first; i <= kRestored.last; ++i) {
    if (i == kCentury) continue;
    Byte now = ReadCmos(static_cast<Byte>(i));
    if (now == file.cmos[i]) continue;
    taken = false;
    const Byte shown[3] = {static_cast<Byte>(i), file.cmos[i], now};
    WriteWithHex("0x@: wrote @, reads @\r\n", shown);
  }
  return taken;
}

}  // namespace

void RunRestore(Text& path) {
  if (!ReadDumpFile(path, file)) EndRun(kExitFailure);
  const char* name = CString(path);
  StartBoard(board, kExitFailure);
  // A file without a version line is refused too: nothing says which
  // firmware's layout it holds.
  if (!SameVersion(file, name, board, " on the board", ""))
    Fatal("Nothing written.");
  ReadBoardCmos(board, true);
  int count = WriteCmosChanges(board.cmos, file.cmos, kRestored);
  if (count == 0) {
    WriteString("CMOS already matches ");
    WriteString(name);
    EndWithLine(".", kExitDone);
  }
  WriteString("Write these ");
  WriteDecimal(static_cast<Word>(count));
  if (!AskYes(" bytes? (y/n): "))
    EndWithLine("Nothing written. Type y and Enter to write them.", kExitDone);
  WriteDifferences();
  if (!AllTaken()) EndRun(kExitFailure);
  WriteString("Restored ");
  WriteDecimal(static_cast<Word>(count));
  WriteString(" bytes; CMOS now matches ");
  WriteString(name);
  EndWithLine(".", kExitDone);
}
