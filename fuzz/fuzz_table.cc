// fsball.txt from arbitrary bytes: the section search, the nine preset
// lines and their decoding, against the plain models of the rules.
#include <string.h>

#include "../src/console/console.h"
#include "../src/console/program_dir.h"
#include "../src/machine/bios_version.h"
#include "../src/tables/fsb_preset.h"
#include "../src/tables/table_file.h"
#include "../src/testing/fake_console.h"
#include "reference.h"

namespace {

const char kVersion[] = "020517";

void CheckPreset(const std::string& line, const Byte current[3],
                 const FsbPreset& preset) {
  ReferencePreset expected = DecodeReferencePreset(line, current);
  REQUIRE(std::string(preset.Name, preset.NameLength) == expected.name, line);
  REQUIRE(preset.Cmos[0] == expected.bytes[0], line);
  REQUIRE(preset.Cmos[1] == expected.bytes[1], line);
  REQUIRE(preset.Cmos[2] == expected.bytes[2], line);
  REQUIRE(preset.Filler == expected.filler, line);
}

}  // namespace

// Input: a byte for the read size, the three current FSB bytes, the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  StartFakeConsole("");
  fakeOs.readChunk = data[0] % 8 == 0 ? 0 : 1u << (data[0] % 8);
  const Byte current[3] = {data[1], data[2], data[3]};
  std::string table(reinterpret_cast<const char*>(data) + 4, size - 4);
  fakeOs.files["/opt/k7/fsball.txt"] = table;
  SetText(ProgramDir, "/opt/k7/");
  memcpy(BiosVersion, kVersion, sizeof kVersion);

  std::vector<std::string> lines = ReferenceLines(table);
  int header = ReferenceHeader(table, kVersion);
  try {
    OpenBoardTable("fsball.txt");
    FindBiosSection();
  } catch (const RunEnded& end) {
    REQUIRE(header < 0, table);
    REQUIRE(end.code == 1);
    REQUIRE(fakeOs.output == "No luck, your BIOS is not on my list.\r\n",
            fakeOs.output);
    return 0;
  }
  REQUIRE(header >= 0, table);
  REQUIRE(AsString(Line) == lines[header]);
  FlushOutput();
  REQUIRE(fakeOs.output == "Picking: " + lines[header] + "\r\n");
  // Nine preset lines, then lines past the end read as empty.
  for (int n = 0; n < kFsbPresets + 2; ++n) {
    size_t at = static_cast<size_t>(header + 1 + n);
    std::string expected = at < lines.size() ? lines[at] : "";
    ReadTableLine();
    REQUIRE(AsString(Line) == expected, expected);
    FsbPreset preset;
    DecodePresetLine(Line, current, preset);
    CheckPreset(expected, current, preset);
  }
  CloseBoardTable();
  return 0;
}
