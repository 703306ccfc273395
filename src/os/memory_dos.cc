// The three memory routines the compiler calls on its own (to copy a
// struct, to clear an array), with nothing else to provide them on DOS.
// String instructions, not loops: the compiler would turn a loop back
// into a call of the very routine.
#include "../types.h"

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

int memcmp(const void* a, const void* b, size_t count) {
  const Byte* p = static_cast<const Byte*>(a);
  const Byte* q = static_cast<const Byte*>(b);
  for (; count > 0; --count, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}

}
