#include "byte_source.h"

void OpenSource(ByteSource& source, OsFile file, Byte* block, int capacity,
                ByteReader read) {
  source.file = file;
  source.read = read;
  source.passed = 0;
  source.block = block;
  source.capacity = capacity;
  source.ended = false;
  source.lfMayFollow = false;
  source.lfSkipped = false;
  source.position = 0;
  source.filled = 0;
}

// The LF after a CR is dropped here, when the next byte is wanted, and not
// when the CR is taken: looking ahead at once would wait for the user's
// next line before the next prompt had been shown.
int PeekByte(ByteSource& source) {
  for (;;) {
    if (source.position == source.filled && !source.ended) {
      source.passed += source.filled;
      int got = source.read(source.file, source.block, source.capacity);
      // A read error ends the data like the physical end, so every loop
      // over the source comes to an end.
      source.position = 0;
      source.filled = got > 0 ? got : 0;
      source.ended = got <= 0;
      // The data ends in front of the first Ctrl-Z: found once per block,
      // the loops over the block need not look for it.
      const void* ctrlZ = __builtin_memchr(source.block, kCtrlZ, source.filled);
      if (ctrlZ != nullptr) {
        source.filled = static_cast<int>(static_cast<const Byte*>(ctrlZ) -
                                         source.block);
        source.ended = true;
      }
    }
    if (source.position == source.filled) return kEndOfData;
    if (source.lfMayFollow) {
      source.lfMayFollow = false;
      if (source.block[source.position] == kLf) {
        ++source.position;
        source.lfSkipped = true;
        continue;
      }
    }
    return source.block[source.position];
  }
}

void SkipByte(ByteSource& source) { ++source.position; }

bool AtEnd(ByteSource& source) { return PeekByte(source) == kEndOfData; }

int32_t SourceOffset(ByteSource& source) {
  PeekByte(source);
  return source.passed + source.position;
}

namespace {

// The number of bytes in front of the first CR, or count. A section may stand
// at the end of a table of many megabytes: memchr is the fastest search that
// each platform has.
int ScanToLineEnd(const Byte* bytes, int count) {
  const void* cr = __builtin_memchr(bytes, kCr, count);
  return cr ? static_cast<int>(static_cast<const Byte*>(cr) - bytes) : count;
}

// Moves past the next CR (or to the end of the data), copying the first
// room bytes of the way into to and counting them in copied; true when a
// CR ended the way.
bool TakeLine(ByteSource& source, char* to, int room, int& copied) {
  copied = 0;
  while (PeekByte(source) != kEndOfData) {
    const Byte* from = source.block + source.position;
    int count = source.filled - source.position;
    int toCr = ScanToLineEnd(from, count);
    int n = toCr < room - copied ? toCr : room - copied;
    __builtin_memcpy(to + copied, from, n);
    copied += n;
    source.position += toCr;
    if (toCr < count) {  // at the CR
      ++source.position;
      source.lfMayFollow = true;
      source.lfSkipped = false;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadLineInto(ByteSource& source, Text& line) {
  return TakeLine(source, line.chars, kTextMax, line.length);
}

void SkipLineEnd(ByteSource& source) {
  char none;
  int copied;
  TakeLine(source, &none, 0, copied);
}
