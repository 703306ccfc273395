// AskNumber and AskLine on arbitrary standard input, in an order the input
// chooses, against the plain model of the answer rules.
#include "../src/console/console.h"
#include "../src/testing/fake_console.h"
#include "reference.h"

namespace {
const int kQuestions = 16;
}

// Input: two bytes that say which questions are numeric, a byte for the
// read size, then standard input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  unsigned numeric = data[0] | data[1] << 8;
  std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);
  StartFakeConsole(input);
  fakeOs.readChunk = data[2] % 8 == 0 ? 0 : 1u << (data[2] % 8);
  ReferenceInput reference(input);
  std::string prompts;
  bool ended = false;
  for (int q = 0; q < kQuestions; ++q) {
    std::string prompt = "Q" + std::to_string(q) + "? ";
    prompts += prompt;
    if (numeric >> q & 1) {
      int16_t expected;
      AnswerKind expectedKind = reference.Number(expected);
      AnswerKind kind = AskNumber(prompt.c_str());
      REQUIRE(kind == expectedKind, input);
      REQUIRE(Answer == expected, input);
      if (ended) REQUIRE(kind == kAnswerEnd);
      ended = kind == kAnswerEnd;
    } else {
      std::string expected;
      bool expectedGot = reference.Line(expected);
      Text answer;
      bool got = AskLine(prompt.c_str(), answer);
      REQUIRE(got == expectedGot, input);
      REQUIRE(AsString(answer) == expected, input);
      if (ended) REQUIRE(!got);
      ended = !got;
    }
    // Each prompt once, and nothing else.
    REQUIRE(fakeOs.output == prompts);
  }
  return 0;
}
