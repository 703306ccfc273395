#include "learned_field.h"

namespace {

// The bits of the word whose value in every word is the code's bit.
Word Following(const Word* words, const Byte* codes, int count, int codeBit) {
  Word follow = 0xFFFF;
  for (int i = 0; i < count; ++i) {
    Word code = codes[i] >> codeBit & 1 ? 0xFFFF : 0;
    follow &= static_cast<Word>(~(words[i] ^ code));
  }
  return follow;
}

bool OneBit(Word w) { return w != 0 && (w & (w - 1)) == 0; }

}  // namespace

LearnedField LearnField(const Word* words, const Byte* codes, int count) {
  LearnedField field = {};
  if (count < 2) {
    field.problem = kFieldOneWord;
    return field;
  }
  Byte differ = 0;    // code bits in which some code differs from the first
  bool apart = false;  // some code has bit 1 unlike bit 0
  Word changed = 0;
  for (int i = 0; i < count; ++i) {
    differ |= codes[i] ^ codes[0];
    apart |= (codes[i] >> 1 ^ codes[i]) & 1;
    changed |= words[i] ^ words[0];
  }
  for (int codeBit = 1; codeBit >= 0; --codeBit) {
    if (differ >> codeBit & 1) continue;
    field.problem = kFieldCodeBitSteady;
    field.codeBit = static_cast<Byte>(codeBit);
    return field;
  }
  if (!apart) {
    field.problem = kFieldCodeBitsTogether;
    return field;
  }
  // A bit that changes follows at most one code bit, since the two differ
  // in some word; one that does not change follows neither.
  field.high = Following(words, codes, count, 1);
  field.low = Following(words, codes, count, 0);
  field.others = changed & static_cast<Word>(~(field.high | field.low));
  // Two bits that follow the same code bit: neither can be told the field.
  if (field.high != 0 && !OneBit(field.high)) field.others |= field.high;
  if (field.low != 0 && !OneBit(field.low)) field.others |= field.low;
  if (field.others != 0) {
    field.problem = kFieldOtherBits;
  } else if (field.high == 0 || field.low == 0) {
    field.problem = kFieldNoBit;
    field.codeBit = field.high == 0;
  } else if (field.high != field.low << 1) {
    field.problem = kFieldNotAdjacent;
  }
  return field;
}

int TemplatePosition(Word bit) {
  int position = 16;
  while (bit > 1) {
    bit = static_cast<Word>(bit >> 1);
    --position;
  }
  return position;
}
