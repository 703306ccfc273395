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

// Where a source's blocks come from: as OsReadFile, up to count bytes of
// file into buffer, 0 at the end, -1 on an error.
typedef int (*ByteReader)(OsFile file, Byte* buffer, int count);

struct ByteSource {
  OsFile file;
  ByteReader read;
  bool ended;             // a Ctrl-Z, the physical end or a read error met
  bool lfMayFollow;       // a CR was just taken: a following LF is skipped
  bool lfSkipped;         // the last CR taken had an LF after it
  int position;
  int filled;  // bytes of the block before the end of the data
  int32_t passed;  // bytes of the blocks before this one
  int capacity;
  Byte* block;  // the owner's buffer of capacity bytes
};

void OpenSource(ByteSource& source, OsFile file, Byte* block, int capacity,
                ByteReader read = OsReadFile);
// The next byte, or kEndOfData at a Ctrl-Z or the end.
int PeekByte(ByteSource& source);
// Moves past the byte that PeekByte has just returned; only after a byte,
// never after kEndOfData.
void SkipByte(ByteSource& source);
bool AtEnd(ByteSource& source);
// Where the byte that PeekByte returns next stands, counted from the start
// of the data (an LF that belongs to the line end before it passed over).
int32_t SourceOffset(ByteSource& source);
// Reads the rest of the current line into line (at most 255 characters,
// the rest of the line is dropped) and moves past its line end. True when
// a CR ended the line, false when the end of the data did.
bool ReadLineInto(ByteSource& source, Text& line);
// Moves past the next line end, or to the end of the data.
void SkipLineEnd(ByteSource& source);

#endif
