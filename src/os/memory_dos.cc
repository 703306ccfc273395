// The memory routines the compiler calls on its own (to copy a struct, to
// clear an array) and memchr, which the table reader asks for by its
// builtin, with nothing else to provide them on DOS.
// String instructions, not loops: the compiler would turn a loop back
// into a call of the very routine.
#include "../base/types.h"

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  void* result = to;
  asm volatile("rep movsb"
               : "+D"(to), "+S"(from), "+c"(count)
               :
               : "memory");
  return result;
}

void* memset(void* to, int value, size_t count) {
  void* result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return result;
}

void* memchr(const void* from, int value, size_t count) {
  if (count == 0) return nullptr;
  bool found;
  asm volatile("repne scasb"
               : "+D"(from), "+c"(count), "=@ccz"(found)
               : "a"(value)
               : "memory");
  // scasb has stepped past the byte it stopped at.
  return found ? const_cast<Byte*>(static_cast<const Byte*>(from) - 1) : nullptr;
}

int memcmp(const void* a, const void* b, size_t count) {
  const Byte* p = static_cast<const Byte*>(a);
  const Byte* q = static_cast<const Byte*>(b);
  for (; count > 0; --count, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}

}
