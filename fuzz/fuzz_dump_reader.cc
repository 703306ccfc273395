// The dump reader on arbitrary files, whole and in pieces, against the
// plain model of the saved-dump rules.
#include "../src/cmos/dump_reader.h"
#include "reference.h"

namespace {

std::string Phrase(const DumpRead& dump) {
  Text phrase;
  DescribeDumpProblem(dump, phrase);
  return AsString(phrase);
}

void RequireAsModel(const DumpRead& dump, const ReferenceDump& expected,
                    const std::string& file) {
  REQUIRE(Phrase(dump) == expected.phrase, file);
  REQUIRE((dump.problem == kDumpWhole) == expected.phrase.empty(), file);
  REQUIRE(dump.hasVersion == expected.hasVersion, file);
  if (dump.hasVersion)
    REQUIRE(std::string(dump.version, kDumpVersionLength) == expected.version,
            file);
  if (dump.problem == kDumpWhole)
    REQUIRE(std::string(reinterpret_cast<const char*>(dump.cmos),
                        kDumpBytes) == expected.cmos,
            file);
}

}  // namespace

// Input: a byte giving the size of the pieces less one, then the file.
// Files past 64 KiB are left to the unit tests: each such run would take
// milliseconds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > static_cast<size_t>(kDumpFileMax)) return 0;
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ReferenceDump expected = ReadReferenceDump(file);
  const Byte* bytes = reinterpret_cast<const Byte*>(file.data());

  DumpRead dump;
  ReadDump(bytes, static_cast<int32_t>(file.size()), dump);
  RequireAsModel(dump, expected, file);

  size_t piece = data[0] + 1u;
  StartDump(dump);
  for (size_t at = 0; at < file.size(); at += piece)
    FeedDump(dump, bytes + at,
             static_cast<int32_t>(std::min(piece, file.size() - at)));
  FinishDump(dump);
  RequireAsModel(dump, expected, file);
  return 0;
}
