// k7cmos /s on the fake operating-system layer: the saved file read back
// other than it was written (lost, changed, cut, grown, unreadable) is
// reported, and the run fails.
#include <gtest/gtest.h>

#include <string.h>

#include "../testing/fake_machine.h"
#include "../testing/fake_os.h"
#include "../testing/fake_run.h"
#include "version.h"

namespace {

const std::string kTitle =
    "k7cmos v" K7TUNE_VERSION
    " saves, compares and restores CMOS (ECS K7S5A boards only)\r\n";

void SetUpSave() {
  fakeOs.commandTail = "/s save.txt";
  fakeOs.faultyFile = "save.txt";
  fakeMachine = FakeMachine();
  for (int i = 0; i < 128; ++i) fakeMachine.cmos[i] = static_cast<Byte>(i * 7 + 3);
  memcpy(fakeMachine.firmware + 0xFFF5, "02/14/03", 8);
}

TEST(K7cmosSave, AReadBackOtherThanSavedFails) {
  const FakeRun clean = RunOnFake("", SetUpSave);
  ASSERT_EQ(clean.output, kTitle + "Saved 128 bytes of CMOS to save.txt.\r\n");
  ASSERT_EQ(clean.exitCode, 0);
  const std::string saved = clean.files.at("save.txt");
  ASSERT_GT(saved.size(), 500u);
  std::string changed = saved;
  changed[300] ^= 0x01;
  const std::string lost = "save.txt: reads back other than saved\r\n";
  const std::string failed = "save.txt: failed on purpose\r\n";
  // The read-back is the last open of the file, and its last reads: the
  // one that gives the bytes, then the one that finds the end.
  const struct {
    const char* name;
    const char* readsBackAs;  // none when null
    std::string readsBack;
    int failOpen, failRead;
    std::string out;
  } cases[] = {
      {"one_bit_changed", "", changed, 0, 0, lost},
      {"last_byte_lost", "", saved.substr(0, saved.size() - 1), 0, 0, lost},
      {"first_byte_lost", "", saved.substr(1), 0, 0, lost},
      {"a_byte_more", "", saved + "\x1A", 0, 0, lost},
      {"empty", "", "", 0, 0, lost},
      {"open_fails", nullptr, "", clean.faultyOpens, 0, failed},
      {"read_fails", nullptr, "", 0, clean.faultyReads - 1, failed},
      {"read_at_the_end_fails", nullptr, "", 0, clean.faultyReads, failed},
  };
  for (const auto& c : cases) {
    FakeRun run = RunOnFake("", [&c] {
      SetUpSave();
      if (c.readsBackAs) fakeOs.readsBackAs["save.txt"] = c.readsBack;
      fakeOs.failOpen = c.failOpen;
      fakeOs.failRead = c.failRead;
    });
    EXPECT_EQ(run.output, kTitle + c.out) << c.name;
    EXPECT_EQ(run.exitCode, 1) << c.name;
    // The file as written is in place: only the read-back went wrong.
    EXPECT_EQ(run.files, clean.files) << c.name;
  }
}

}  // namespace
