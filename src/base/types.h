// Basic sizes shared by every part of the program. Only the compiler's own
// freestanding headers are used, so the same files build for real-mode DOS.
#ifndef K7TUNE_BASE_TYPES_H
#define K7TUNE_BASE_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t Byte;
typedef uint16_t Word;

#endif
