// Forward reading of a file or of standard input in blocks, with the text
// rules both share: a line ends at CR (an LF right after it belongs to the
// line end), and the first Ctrl-Z or the physical end ends the data. The
// end is never consumed: once met, every later read meets it again.
#ifndef K7TUNE_CONSOLE_BYTE_SOURCE_H
#define K7TUNE_CONSOLE_BYTE_SOURCE_H

#include "../os/os.h"
#include "../base/text.h"

const int kEndOfData = -1;
const char kCr = 0x0D;
const char kLf = 0x0A;
const char kCtrlZ = 0x1A;

struct ByteSource {
  OsFile file;
  bool ended;             // a Ctrl-Z, the physical end or a read error met
  bool lfMayFollow;       // a CR was just taken: a following LF is skipped
  bool lfSkipped;         // the last CR taken had an LF after it
  int position;
  int filled;  // bytes of the block before the end of the data
  int capacity;
  Byte* block;  // the owner's buffer of capacity bytes
};

void OpenSource(ByteSource& source, OsFile file, Byte* block, int capacity);
// The next byte, or kEndOfData at a Ctrl-Z or the end.
int PeekByte(ByteSource& source);
// Moves past the byte that PeekByte has just returned; only after a byte,
// never after kEndOfData.
void SkipByte(ByteSource& source);
bool AtEnd(ByteSource& source);
// Reads the rest of the current line into line (at most 255 characters,
// the rest of the line is dropped) and moves past its line end. True when
// a CR ended the line, false when the end of the data did.
bool ReadLineInto(ByteSource& source, Text& line);
// Moves past the next line end, or to the end of the data.
void SkipLineEnd(ByteSource& source);

#endif
