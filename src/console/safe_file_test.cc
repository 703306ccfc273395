#include "safe_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console.h"
#include "../testing/fake_console.h"

namespace {

typedef std::map<std::string, std::string> Disk;

const char kTarget[] = "/d/save.txt";
const char kTemp[] = "/d/new1.tmp";  // the fake's name for the first new file
const std::string kOld = "old dump\r\n";
const std::string kNew = "new dump\r\nsecond block\r\n";

// The new contents in two writes, so that a failure can fall between them.
bool WriteInTwoBlocks(OsFile file) {
  return OsWriteFile(file, reinterpret_cast<const Byte*>(kNew.data()), 10) &&
         OsWriteFile(file, reinterpret_cast<const Byte*>(kNew.data() + 10),
                     static_cast<int>(kNew.size() - 10));
}

struct Outcome {
  const char* reason = nullptr;
  bool broken = false;  // the run ended by the break
  std::string line;     // WriteSafeFileFailure's line, when it failed
};

Outcome Replace(bool dos, bool targetExists, int failCall, int breakInCall) {
  StartFakeConsole("");
  fakeOs.deleteThenRename = dos;
  fakeOs.failCall = failCall;
  fakeOs.breakInCall = breakInCall;
  if (targetExists) fakeOs.files[kTarget] = kOld;
  static Text temp;
  Outcome o;
  try {
    o.reason = WriteFileSafely(kTarget, temp,
                               static_cast<int32_t>(kNew.size()),
                               WriteInTwoBlocks);
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.code, kExitBreak);
    o.broken = true;
    return o;
  }
  if (o.reason != nullptr) {
    WriteSafeFileFailure(kTarget, o.reason, temp, "; kept as ");
    FlushOutput();
    o.line = fakeOs.output;
  }
  return o;
}

// Create, two writes, finish, then the replace: one rename, or on DOS the
// delete of the old file and a rename.
int CallCount(bool dos) { return dos ? 6 : 5; }

Disk Old(bool targetExists) {
  return targetExists ? Disk{{kTarget, kOld}} : Disk{};
}

}  // namespace

TEST(WriteFileSafely, WritesTheNewFileInPlaceOfTheOld) {
  for (bool dos : {false, true}) {
    for (bool exists : {false, true}) {
      Outcome o = Replace(dos, exists, 0, 0);
      EXPECT_EQ(o.reason, nullptr);
      EXPECT_EQ(fakeOs.files, (Disk{{kTarget, kNew}}));
      EXPECT_EQ(OpenFakeFiles(), 0);
    }
  }
}

// Whichever call fails, the old file stays as it was and the new one goes;
// only where DOS has deleted the old file and then cannot rename is the new
// one kept, whole, as the only copy, and the line names it.
TEST(WriteFileSafely, EveryFailureKeepsTheOldFileOrTheWholeNewOne) {
  for (bool dos : {false, true}) {
    for (bool exists : {false, true}) {
      for (int call = 1; call <= CallCount(dos); ++call) {
        SCOPED_TRACE(testing::Message() << (dos ? "DOS" : "POSIX")
                                        << (exists ? ", old file" : "")
                                        << ", call " << call << " fails");
        Outcome o = Replace(dos, exists, call, 0);
        ASSERT_NE(o.reason, nullptr);
        EXPECT_STREQ(o.reason, "failed on purpose");
        EXPECT_EQ(OpenFakeFiles(), 0);
        bool onlyCopy = dos && exists && call == 6;
        EXPECT_EQ(OsNewFileIsOnlyCopy, onlyCopy);
        if (onlyCopy) {
          EXPECT_EQ(fakeOs.files, (Disk{{kTemp, kNew}}));
          EXPECT_EQ(o.line, std::string("Could not write ") + kTarget +
                                ": failed on purpose; kept as " + kTemp +
                                "\r\n");
        } else {
          EXPECT_EQ(fakeOs.files, Old(exists));
          EXPECT_EQ(o.line, std::string("Could not write ") + kTarget +
                                ": failed on purpose\r\n");
        }
      }
    }
  }
}

// A break in any call that makes the new file (create, the writes, the
// finish): the new file is closed and removed, and the old one stays.
TEST(WriteFileSafely, ABreakWhileWritingLeavesOnlyTheOldFile) {
  for (int call = 1; call <= 4; ++call) {
    SCOPED_TRACE(testing::Message() << "break in call " << call);
    Outcome o = Replace(false, true, 0, call);
    EXPECT_TRUE(o.broken);
    EXPECT_EQ(OpenFakeFiles(), 0);
    EXPECT_EQ(fakeOs.files, Old(true));
  }
}

// On DOS a break in the delete or the rename waits until the rename is
// done: the old file is not lost with the new one under its temporary name.
// A break in any call leaves the old file or the whole new one, and no
// other.
TEST(WriteFileSafely, ABreakInAnyCallLeavesTheOldFileOrTheWholeNewOne) {
  for (bool dos : {false, true}) {
    for (int call = 1; call <= CallCount(dos); ++call) {
      SCOPED_TRACE(testing::Message() << (dos ? "DOS" : "POSIX")
                                      << ", break in call " << call);
      Outcome o = Replace(dos, true, 0, call);
      EXPECT_TRUE(o.broken);
      EXPECT_EQ(OpenFakeFiles(), 0);
      EXPECT_EQ(fakeOs.files,
                call <= 4 ? Old(true) : (Disk{{kTarget, kNew}}));
    }
  }
}

// Where the rename fails once the old file is deleted, a break in it waits
// until the line naming the new file, the only copy, is out.
TEST(WriteFileSafely, ABreakWithTheNewFileAloneWaitsForItsLine) {
  StartFakeConsole("");
  fakeOs.deleteThenRename = true;
  fakeOs.files[kTarget] = kOld;
  fakeOs.failCall = 6;
  fakeOs.breakInCall = 6;
  static Text temp;
  const char* reason = WriteFileSafely(
      kTarget, temp, static_cast<int32_t>(kNew.size()), WriteInTwoBlocks);
  ASSERT_NE(reason, nullptr);
  EXPECT_THROW(WriteSafeFileFailure(kTarget, reason, temp, "; kept as "),
               RunEnded);
  EXPECT_EQ(fakeOs.output, std::string("Could not write ") + kTarget +
                               ": failed on purpose; kept as " + kTemp +
                               "\r\n");
  EXPECT_EQ(fakeOs.files, (Disk{{kTemp, kNew}}));
}

// On DOS the old file is deleted just before the rename: the calls as made.
TEST(WriteFileSafely, DosOrderDeletesTheOldFileJustBeforeTheRename) {
  Replace(true, true, 0, 0);
  const std::string temp = kTemp;
  EXPECT_EQ(fakeOs.fileCalls,
            (std::vector<std::string>{
                "create " + temp, "write " + temp + " 10",
                "write " + temp + " 14", "finish " + temp, "hold breaks",
                std::string("delete ") + kTarget,
                "rename " + temp + " " + kTarget, "release breaks"}));
}
