#include "dump_reader.h"

namespace {

const int kVersionPrefixLength = sizeof kDumpVersionPrefix - 1;
const int kRows = kDumpBytes / 16;

void StartLine(DumpRead& dump) {
  dump.lineLength = 0;
  dump.lineHasText = false;
  dump.textPastKept = false;
  __builtin_memset(dump.line, ' ', kDumpLineKept);
}

bool BlankFrom(const DumpRead& dump, int position) {
  for (int i = position; i < kDumpLineKept; ++i)
    if (dump.line[i] != ' ') return false;
  return !dump.textPastKept;
}

int HexDigit(char c) {
  for (int i = 0; i < 16; ++i)
    if (kHexDigits[i] == c) return i;
  return -1;
}

void Refuse(DumpRead& dump, DumpProblem problem, int row, int cell = 0) {
  dump.problem = problem;
  dump.problemRow = static_cast<Byte>(row);
  dump.problemCell = static_cast<Byte>(cell);
}

void ReadRow(DumpRead& dump, int row) {
  for (int cell = 0; cell < 16; ++cell) {
    const char* at = dump.line + 4 + 3 * cell;
    int high = HexDigit(at[1]), low = HexDigit(at[2]);
    if (at[0] != ' ' || high < 0 || low < 0) {
      Refuse(dump, kDumpBadCell, row, cell);
      return;
    }
    dump.cmos[row * 16 + cell] = static_cast<Byte>(high << 4 | low);
  }
  // The kept part of the line holds the sixteen cells exactly.
  if (dump.textPastKept) Refuse(dump, kDumpTooManyCells, row);
  ++dump.rowsRead;
}

// Settled once a problem is found; once the eighth row is read, only the
// start of a second dump counts.
void EndLine(DumpRead& dump) {
  if (!dump.lineHasText || dump.problem != kDumpWhole) return;
  const char* line = dump.line;
  int label = line[0] - '0';
  bool labelled = label >= 0 && label < kRows && line[1] == '0' &&
                  line[2] == ' ' && line[3] == '-';
  bool versionLine =
      __builtin_memcmp(line, kDumpVersionPrefix, kVersionPrefixLength) == 0 &&
      BlankFrom(dump, kVersionPrefixLength + kDumpVersionLength);
  if (dump.rowsRead == kRows) {
    // The second dump begins at the first line after the block: a banner
    // or a title may come before its version line or its rows.
    if (dump.problemLine == 0)
      dump.problemLine = static_cast<Word>(dump.linesEnded + 1);
    if (labelled || versionLine) dump.problem = kDumpSecondDump;
    return;
  }
  if (!dump.inBlock && !labelled) {
    if (versionLine) {
      __builtin_memcpy(dump.version, line + kVersionPrefixLength,
                       kDumpVersionLength);
      dump.hasVersion = true;
    }
    return;
  }
  dump.inBlock = true;
  int row = dump.rowsRead;
  if (!labelled || label > row) Refuse(dump, kDumpRowMissing, row);
  else if (label < row) Refuse(dump, kDumpRowOutOfOrder, label);
  else ReadRow(dump, row);
}

// Each problem's phrase, in the order of DumpProblem: @ stands for the row
// label, # for the cell's number, each as two hex digits, % for the line's
// number in decimal.
const char* const kProblemPhrases[] = {
    "",
    "larger than 64 KiB",
    "no CMOS dump in the file",
    "row @ missing",
    "row @ out of order",
    "bad cell # in row @",
    "more than 16 cells in row @",
    "a second dump at line %",
};

}  // namespace

void StartDump(DumpRead& dump) {
  dump.hasVersion = false;
  dump.problem = kDumpWhole;
  dump.problemRow = 0;
  dump.problemCell = 0;
  dump.problemLine = 0;
  dump.size = 0;
  dump.ended = false;
  dump.inBlock = false;
  dump.rowsRead = 0;
  dump.afterCr = false;
  dump.linesEnded = 0;
  StartLine(dump);
}

void FeedDump(DumpRead& dump, const Byte* bytes, int32_t count) {
  // Counted no further than just past the limit, so that it never wraps.
  if (dump.size <= kDumpFileMax) dump.size += count;
  for (int32_t i = 0; i < count && !dump.ended; ++i) {
    char c = static_cast<char>(bytes[i]);
    if (c == 0x1A) {
      dump.ended = true;
    } else if (c == '\r' || c == '\n') {
      EndLine(dump);
      StartLine(dump);
      // The LF of a CR LF ends no second line.
      if (c == '\r' || !dump.afterCr) ++dump.linesEnded;
    } else {
      if (c != ' ') dump.lineHasText = true;
      if (dump.lineLength < kDumpLineKept) dump.line[dump.lineLength++] = c;
      else if (c != ' ') dump.textPastKept = true;
    }
    dump.afterCr = c == '\r';
  }
}

void FinishDump(DumpRead& dump) {
  EndLine(dump);
  if (dump.size > kDumpFileMax) Refuse(dump, kDumpTooLarge, 0);
  else if (!dump.inBlock) Refuse(dump, kDumpNotFound, 0);
  else if (dump.problem == kDumpWhole && dump.rowsRead < kRows)
    Refuse(dump, kDumpRowMissing, dump.rowsRead);
}

void ReadDump(const Byte* bytes, int32_t count, DumpRead& dump) {
  StartDump(dump);
  FeedDump(dump, bytes, count);
  FinishDump(dump);
}

void DescribeDumpProblem(const DumpRead& dump, Text& phrase) {
  ClearText(phrase);
  for (const char* c = kProblemPhrases[dump.problem]; *c != 0; ++c) {
    if (*c == '%') {
      AppendNumber(phrase, dump.problemLine);
    } else if (*c == '@' || *c == '#') {
      char digits[2];
      HexByte(*c == '@' ? static_cast<Byte>(dump.problemRow * 16)
                        : dump.problemCell,
              digits);
      AppendChar(phrase, digits[0]);
      AppendChar(phrase, digits[1]);
    } else {
      AppendChar(phrase, *c);
    }
  }
}
