// k7tune run whole on the fake board and operating-system layer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../cmos/dump_reader.h"
#include "../os/os.h"
#include "../testing/fake_console.h"
#include "../testing/fake_machine.h"

// What /d writes, banner and all, is a dump that k7cmos reads back: the
// board's version and its 128 bytes.
TEST(K7tuneRun, DumpOutputReadsBackAsTheBoardsDump) {
  StartFakeConsole("");
  fakeOs.commandTail = "/d";
  fakeMachine = FakeMachine();
  std::string board;
  for (int i = 0; i < kDumpBytes; ++i) {
    fakeMachine.cmos[i] = static_cast<Byte>(i * 37 + 5);
    board += static_cast<char>(fakeMachine.cmos[i]);
  }
  memcpy(fakeMachine.firmware + 0xFFF5, "02/14/03", 8);
  try {
    RunProgram();
    FAIL();
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.code, 0);
  }
  const std::string& out = fakeOs.output;
  DumpRead dump;
  ReadDump(reinterpret_cast<const Byte*>(out.data()),
           static_cast<int32_t>(out.size()), dump);
  ASSERT_EQ(dump.problem, kDumpWhole);
  ASSERT_TRUE(dump.hasVersion);
  EXPECT_EQ(std::string(dump.version, kDumpVersionLength), "030214");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dump.cmos), kDumpBytes),
            board);
}
