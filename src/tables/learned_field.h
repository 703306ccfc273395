// Where a DRAM timing field lies in the timing word, learned from the word
// as the firmware left it after each of several values had been picked in
// BIOS setup: the two bits that follow the codes' bits 1 and 0.
#ifndef K7TUNE_TABLES_LEARNED_FIELD_H
#define K7TUNE_TABLES_LEARNED_FIELD_H

#include "../base/types.h"

enum FieldProblem : Byte {
  kFieldFound,             // high and low are the field's two bits
  kFieldOneWord,           // one word cannot show which bits move
  kFieldCodeBitSteady,     // the codes never differ in codeBit
  kFieldCodeBitsTogether,  // in every code bit 1 equals bit 0
  kFieldOtherBits,         // the bits of others change unlike either code bit
  kFieldNoBit,             // no bit of the word follows codeBit
  kFieldNotAdjacent,       // high is not the bit just above low
};

struct LearnedField {
  FieldProblem problem;
  Byte codeBit;  // 1 or 0, for kFieldCodeBitSteady and kFieldNoBit
  Word high;     // the bit that follows the codes' bit 1
  Word low;      // the bit that follows their bit 0
  Word others;   // for kFieldOtherBits
};

// words[i] is the timing word (0x57 high, 0x58 low) saved after the value
// whose code is codes[i] (0-3) was picked; the codes differ from each other.
// A bit follows a code bit when, in every word, it holds that code bit's
// value. The field is found when exactly one bit follows each code bit,
// bit 1's just above bit 0's, and no other bit changes between the words.
// The problems are tried in the order of FieldProblem.
LearnedField LearnField(const Word* words, const Byte* codes, int count);

// The template position (1 for bit 15 to 16 for bit 0) of a one-bit mask.
int TemplatePosition(Word bit);

#endif
