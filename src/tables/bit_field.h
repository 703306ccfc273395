#ifndef K7TUNE_TABLES_BIT_FIELD_H
#define K7TUNE_TABLES_BIT_FIELD_H

#include "../base/text.h"

// Merges value into the 16-bit word high:low at the field that letter
// marks in the template: as wide as the letter occurs, its lowest bit under
// the character after the letter's first occurrence, positions counted
// cyclically over 16 bits. A letter absent from the template changes
// nothing; one that occurs more than 8 times clears its field.
void SetBitField(Byte& high, Byte& low, const Text& templateLine, Byte value,
                 char letter);

#endif
