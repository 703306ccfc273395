// SetBitField on arbitrary templates, letters, values and words, against a
// bit-by-bit model of the merge.
#include "../src/tables/bit_field.h"
#include "reference.h"

// Input: high byte, low byte, value, letter, then the template line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::string line(reinterpret_cast<const char*>(data) + 4, size - 4);
  Text templateLine;
  SetTextBytes(templateLine, line);
  line = AsString(templateLine);  // as far as a table line reaches
  const Text before = templateLine;
  const char letters[] = {'A', 'B', 'C', 'D', static_cast<char>(data[3])};
  for (char letter : letters) {
    Byte high = data[0], low = data[1];
    SetBitField(high, low, templateLine, data[2], letter);
    uint16_t expected = ReferenceBitField(
        static_cast<uint16_t>(data[0] << 8 | data[1]), line, data[2], letter);
    REQUIRE((high << 8 | low) == expected, line);
  }
  REQUIRE(AsString(templateLine) == AsString(before));
  return 0;
}
