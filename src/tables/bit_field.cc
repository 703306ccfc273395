#include "bit_field.h"

namespace {

Word RotateLeft(Word w, int places) {
  places &= 15;
  if (places == 0) return w;
  return static_cast<Word>(w << places | w >> (16 - places));
}

}  // namespace

void SetBitField(Byte& high, Byte& low, const Text& templateLine, Byte value,
                 char letter) {
  int first = 0;  // position from 1; 0 when absent
  int count = 0;
  for (int i = 0; i < templateLine.length; ++i) {
    if (templateLine.chars[i] != letter) continue;
    if (count == 0) first = i + 1;
    ++count;
  }
  if (count > 16) count = 16;
  // Two bits are all a code needs; a field wider than the byte value has no
  // meaning, and its bits are cleared.
  uint32_t fieldValue = count > 8 ? 0 : value & ((1u << count) - 1);
  int rotation = (15 - first) & 15;
  Word mask = RotateLeft(static_cast<Word>(0xFFFFu << count), rotation);
  Word field = RotateLeft(static_cast<Word>(fieldValue), rotation);
  Word word = static_cast<Word>(((high << 8 | low) & mask) | field);
  high = static_cast<Byte>(word >> 8);
  low = static_cast<Byte>(word);
}
