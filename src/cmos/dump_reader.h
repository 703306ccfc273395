// Reads back the CMOS dump that k7tune /d writes, and the firmware version
// line written before it, from a saved file.
//
// The data ends at the first Ctrl-Z. Lines end at CR, at LF or at both, so
// a file with DOS or Unix line ends reads the same; lines that hold only
// blanks are passed over everywhere. A line is read as if blanks followed
// its end without limit, so an editor that strips trailing blanks changes
// nothing.
//
// The block begins at the first line that starts with a row label "R0 -"
// (R from 0 to 7); the lines before it (banner, title, header, rule) are
// passed over, and so is everything after its eighth row but the start of
// a second dump (below). Its first eight
// lines that are not blank are its rows, labelled 00 to 70 in order, each
// holding after its label sixteen cells of a blank and two upper-case hex
// digits, then nothing but blanks. Where row R belongs, a line that is no
// row, or a later row, gives "row R missing"; an earlier row L gives "row L
// out of order". A cell that is not as above is a bad cell; text after the
// sixteenth gives "more than 16 cells". Lower-case digits are refused: the
// program never writes
// them, so a file holding them is not a file it saved. The first fault met
// is the one named.
//
// The version is the six characters after "Bios version: " at the start
// of a line before the block, followed by nothing but blanks; of several
// such lines the last counts. A file without one still gives its bytes.
//
// After the eighth row a row or a version line means a second dump, which
// could hold other bytes: the file is refused with the number of the first
// line after the block that is not blank, where the second dump begins
// (lines counted from 1, each ended by a CR, an LF or a CR LF).
//
// The reader takes the file a piece at a time, in as many pieces as the
// caller likes, so that no caller needs the whole file in memory.
#ifndef K7TUNE_CMOS_DUMP_READER_H
#define K7TUNE_CMOS_DUMP_READER_H

#include "../base/cmos_layout.h"
#include "../base/text.h"
#include "../base/types.h"

const int32_t kDumpFileMax = 65536;
const int kDumpBytes = kCmosSize;
const int kDumpVersionLength = 6;
// As much of a line as a row or the version line can hold; past it only
// whether anything but blanks follows matters.
const int kDumpLineKept = 52;
// What the version line begins with, in the file and as written.
inline constexpr char kDumpVersionPrefix[] = "Bios version: ";

enum DumpProblem : Byte {
  kDumpWhole,          // all 128 bytes read
  kDumpTooLarge,       // more than kDumpFileMax bytes
  kDumpNotFound,       // no row label anywhere
  kDumpRowMissing,     // row problemRow is not where it belongs
  kDumpRowOutOfOrder,  // row problemRow comes again after a later one
  kDumpBadCell,        // cell problemCell of row problemRow
  kDumpTooManyCells,   // text after the sixteenth cell of row problemRow
  kDumpSecondDump,     // another dump begins at line problemLine
};

// What was found, then the reader's state, then the bytes.
struct DumpRead {
  DumpProblem problem;
  Byte problemRow;   // 0-7
  Byte problemCell;  // 0-15
  bool hasVersion;
  char version[kDumpVersionLength];

  // The reader's own state.
  bool ended;  // a Ctrl-Z met
  bool inBlock;
  Byte rowsRead;
  bool lineHasText;
  bool textPastKept;
  bool afterCr;     // the last byte was a CR: an LF now ends no line
  Byte lineLength;  // at most kDumpLineKept
  Word problemLine;  // the first line after the block that is not blank
  Word linesEnded;  // the current line's number less one
  int32_t size;
  char line[kDumpLineKept];

  Byte cmos[kDumpBytes];  // whole only for kDumpWhole
};

void StartDump(DumpRead& dump);
void FeedDump(DumpRead& dump, const Byte* bytes, int32_t count);
// Ends the data and settles dump.problem.
void FinishDump(DumpRead& dump);

// The three steps on a file held whole; more than kDumpFileMax bytes give
// kDumpTooLarge whatever they hold.
void ReadDump(const Byte* bytes, int32_t count, DumpRead& dump);

// What is wrong, for a line "FILE: " and the phrase:
//   larger than 64 KiB
//   no CMOS dump in the file
//   row 30 missing
//   row 20 out of order
//   bad cell 0A in row 50
//   more than 16 cells in row 70
//   a second dump at line 14
// Empty for a whole dump.
void DescribeDumpProblem(const DumpRead& dump, Text& phrase);

#endif
