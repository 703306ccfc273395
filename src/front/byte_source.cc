#include "byte_source.h"

#include "console.h"

void OpenSource(ByteSource& source, OsFile file, bool flushOutputFirst) {
  source.file = file;
  source.flushOutputFirst = flushOutputFirst;
  source.ended = false;
  source.lfMayFollow = false;
  source.position = 0;
  source.filled = 0;
}

// The LF after a CR is dropped here, when the next byte is wanted, and not
// when the CR is taken: looking ahead at once would wait for the user's
// next line before the next prompt had been shown.
int PeekByte(ByteSource& source) {
  for (;;) {
    if (source.position == source.filled && !source.ended) {
      if (source.flushOutputFirst) FlushOutput();
      int got = OsReadFile(source.file, source.block, kSourceBlock);
      // A read error ends the data like the physical end, so every loop
      // over the source comes to an end.
      if (got <= 0) {
        source.ended = true;
      } else {
        source.position = 0;
        source.filled = got;
      }
    }
    if (source.position == source.filled) return kEndOfData;
    Byte c = source.block[source.position];
    if (source.lfMayFollow) {
      source.lfMayFollow = false;
      if (c == kLf) {
        ++source.position;
        continue;
      }
    }
    return c == kCtrlZ ? kEndOfData : c;
  }
}

void SkipByte(ByteSource& source) {
  if (PeekByte(source) != kEndOfData) ++source.position;
}

bool AtEnd(ByteSource& source) { return PeekByte(source) == kEndOfData; }

void ReadLineInto(ByteSource& source, Text& line) {
  ClearText(line);
  int c;
  while (line.length < kTextMax && (c = PeekByte(source)) != kEndOfData &&
         c != kCr) {
    AppendChar(line, static_cast<char>(c));
    SkipByte(source);
  }
  SkipLineEnd(source);
}

void SkipLineEnd(ByteSource& source) {
  int c;
  while ((c = PeekByte(source)) != kEndOfData) {
    SkipByte(source);
    if (c == kCr) {
      source.lfMayFollow = true;
      return;
    }
  }
}
