// Reading memory outside the program's own segment in real mode. FS is the
// one segment register the compiler never uses, so borrowing it needs no
// saving; DS and ES must keep pointing at the program.
#ifndef K7TUNE_OS_REAL_MODE_DOS_H
#define K7TUNE_OS_REAL_MODE_DOS_H

#include "../base/types.h"

inline Byte PeekFar(Word segment, Word offset) {
  Byte value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset)));
  return value;
}

inline Word PeekFarWord(Word segment, Word offset) {
  Word value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset)));
  return value;
}

#endif
