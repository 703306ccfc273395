/*
 * Backs the operating-system calls with one global record, fakeOs, which a test scripts before a
 * run and inspects after it. Handles index a table of eight slots; a slot keeps a name and a read
 * position, while the bytes live in the files map under that name. Creating, writing, finishing,
 * deleting and renaming pass through CallSucceeds, which injects the chosen failure or break.
 * OsFindTarget sets the path that the later target calls work on, up to OsReplaceTarget, which
 * moves a temporary file over it.
 */
#include "fake_os.h"

#include <string.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "../os/os.h"

FakeOs fakeOs;

namespace {

struct OpenFile {
  std::string name;
  size_t position = 0;
  bool open = false;
};
std::vector<OpenFile> openFiles(8);
const char* lastError = "";
int tempFilesCreated;
bool breaksHeld;
bool breakWaiting;
std::string target;  // as OsFindTarget holds it

// Takes the lowest free slot from 1 up, so seven files can be open at once and an eighth open
// fails. Slot 0 stays with standard input.
OsFile OpenHandle(const std::string& name) {
  for (size_t i = 1; i < openFiles.size(); ++i) {
    if (!openFiles[i].open) {
      openFiles[i] = OpenFile{name, 0, true};
      return static_cast<OsFile>(i);
    }
  }
  lastError = "too many open files";
  return kNoFile;
}

// Counts a call that may fail or take a break; false when this is the one
// to fail.
bool CallSucceeds(const std::string& call) {
  // Logged and counted before the outcome is known, so the call that fails appears in fileCalls
  // too.
  fakeOs.fileCalls.push_back(call);
  ++fakeOs.callsMade;
  // The handler runs before the call has any effect; if it throws, as OsExit does, the call never
  // takes place.
  if (fakeOs.callsMade == fakeOs.breakInCall) {
    if (breaksHeld) breakWaiting = true;
    else fakeOs.breakHandler();
  }
  if (fakeOs.callsMade != fakeOs.failCall) return true;
  lastError = "failed on purpose";
  return false;
}

}  // namespace

void ResetFakeOs(const std::string& input) {
  // This drops breakHandler and the files as well, so a reset has to come before OsStartConsole
  // and before a test fills in its files.
  fakeOs = FakeOs();
  fakeOs.input = input;
  openFiles.assign(8, OpenFile());
  openFiles[0].open = true;  // standard input
  OsNewFileIsOnlyCopy = false;
  lastError = "";
  tempFilesCreated = 0;
  breaksHeld = false;
  breakWaiting = false;
  target.clear();
}

int OpenFakeFiles() {
  return static_cast<int>(std::count_if(
      openFiles.begin() + 1, openFiles.end(),
      [](const OpenFile& f) { return f.open; }));
}

void OsStartConsole(void (*onBreak)()) { fakeOs.breakHandler = onBreak; }

void OsHoldBreaks(bool hold) {
  fakeOs.fileCalls.push_back(hold ? "hold breaks" : "release breaks");
  breaksHeld = hold;
  if (hold || !breakWaiting) return;
  // Cleared before the handler runs, since a handler that throws would otherwise leave the same
  // break waiting for the next release.
  breakWaiting = false;
  fakeOs.breakHandler();
}

void OsWriteOutput(const Byte* bytes, int count) {
  fakeOs.output.append(reinterpret_cast<const char*>(bytes), count);
}

void OsWriteErrorLine(Text& line) {
  fakeOs.errorOutput.append(line.chars, static_cast<size_t>(line.length));
  fakeOs.errorOutput += "\n";
}

// The throw unwinds to whoever started the run, so the test process survives the program's end.
void OsExit(int code) { throw RunEnded{code}; }

void OsCommandTail(Text& tail) { SetText(tail, fakeOs.commandTail.c_str()); }

// The tail's words, split by blanks.
OsWordFound OsCommandWord(int index, Text& word) {
  // index counts from 0. Once extraction fails the stream stays failed, so found stays empty: with
  // the tail "/i x", index 1 gives "x" and index 2 gives kNoWord.
  std::istringstream tail(fakeOs.commandTail);
  std::string found;
  for (int n = 0; n <= index; ++n)
    if (!(tail >> found)) found.clear();
  SetText(word, found.c_str());
  return found.empty() ? kNoWord : kWord;
}

bool OsProgramPath(Text& path) {
  SetText(path, fakeOs.programPath.c_str());
  return fakeOs.programPathKnown;
}

bool OsIsDirSeparator(char c) { return c == '/'; }

OsFile OsOpenRead(const char* path) {
  // Only opens of faultyFile raise the count, and they do so before the file is looked up, so
  // opening it while it is missing counts too.
  if (path == fakeOs.faultyFile && ++fakeOs.faultyOpens == fakeOs.failOpen) {
    lastError = "failed on purpose";
    return kNoFile;
  }
  if (!fakeOs.files.count(path)) {
    lastError = "file not found";
    return kNoFile;
  }
  return OpenHandle(path);
}

OsFile OsOpenReadOrUpperCase(Text& path, int) {
  return OsOpenRead(CString(path));
}

bool OsTargetIsOrUpperCase(Text& path, int) {
  return OsTargetIs(CString(path));
}

int OsReadFile(OsFile file, Byte* buffer, int count) {
  const std::string& name = openFiles[file].name;
  if (file != kStandardInput && name == fakeOs.faultyFile &&
      ++fakeOs.faultyReads == fakeOs.failRead) {
    lastError = "failed on purpose";
    return -1;
  }
  // The count test comes before the lookup because operator[] would add an empty entry for a name
  // that is not there.
  const std::string& data =
      file == kStandardInput        ? fakeOs.input
      : fakeOs.readsBackAs.count(name) ? fakeOs.readsBackAs[name]
                                    : fakeOs.files[name];
  if (file == kStandardInput) ++fakeOs.readCalls;
  size_t& position = openFiles[file].position;
  size_t n = std::min(static_cast<size_t>(count), data.size() - position);
  // With 100 bytes left, a count of 512 and a readChunk of 7, a read gives 7 bytes; at the end of
  // the data it gives 0.
  if (fakeOs.readChunk > 0) n = std::min(n, fakeOs.readChunk);
  memcpy(buffer, data.data() + position, n);
  position += n;
  return static_cast<int>(n);
}

void OsCloseFile(OsFile file) {
  // Does not go through CallSucceeds, so a close cannot fail and does not shift the numbers
  // failCall and breakInCall refer to.
  fakeOs.fileCalls.push_back("close " + std::to_string(file));
  if (file >= 0) openFiles[file].open = false;
}

// A path is the file it names, as on DOS.
bool OsFindTarget(const char* path) {
  target = path;
  return true;
}

bool OsTargetDirectory(Text& dir) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name has an empty
  // directory; "/a/b.bin" has "/a/".
  SetText(dir, target.substr(0, target.rfind('/') + 1).c_str());
  return true;
}

bool OsTargetPath(Text& path) {
  SetText(path, target.c_str());
  return true;
}

bool OsTargetExists() { return fakeOs.files.count(target) > 0; }

bool OsTargetIs(const char* path) {
  return OsTargetExists() && target == path;
}

// The new file is named after the count of files created so far, in the
// target's directory; the disk has room for any size.
OsFile OsCreateTempFile(Text& name, int32_t) {
  std::string path = target.substr(0, target.rfind('/') + 1);
  path += "new" + std::to_string(++tempFilesCreated) + ".tmp";
  if (!CallSucceeds("create " + path)) return kNoFile;
  OsFile file = OpenHandle(path);
  if (file != kNoFile) {
    fakeOs.files[path] = "";
    SetText(name, path.c_str());
  }
  return file;
}

bool OsWriteFile(OsFile file, const Byte* bytes, int count) {
  const std::string& path = openFiles[file].name;
  // A write that fails appends nothing, not even a part of the bytes.
  if (!CallSucceeds("write " + path + " " + std::to_string(count)))
    return false;
  fakeOs.files[path].append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

// The file is closed whether or not the call fails, as a close is.
bool OsFinishFile(OsFile file) {
  // The slot keeps its name after closing, which the log entry below still reads.
  openFiles[file].open = false;
  return CallSucceeds("finish " + openFiles[file].name);
}

bool OsReplaceTarget(const char* from) {
  const char* to = target.c_str();
  bool existed = fakeOs.files.count(to) > 0;
  if (fakeOs.deleteThenRename) {
    if (!CallSucceeds(std::string("delete ") + to)) return false;
    fakeOs.files.erase(to);
    // Set between the two steps: if the rename then fails or takes a break, the new file holds the
    // only data left, unless there was no target to delete.
    OsNewFileIsOnlyCopy = existed;
    }
  if (!CallSucceeds(std::string("rename ") + from + " " + to)) return false;
  fakeOs.files[to] = fakeOs.files[from];
  fakeOs.files.erase(from);
  return true;
}

void OsRemoveTempFile(const char* name) {
  fakeOs.fileCalls.push_back(std::string("remove ") + name);
  fakeOs.files.erase(name);
}

OsFile OsOpenTarget() { return OsOpenRead(target.c_str()); }

// Files in memory need no directories: one is made wherever asked.
bool OsMakeDirectory(const char* path) {
  fakeOs.fileCalls.push_back(std::string("mkdir ") + path);
  return true;
}

const char* OsErrorText() { return lastError; }

// Matches the text OsOpenRead sets, so the two must stay alike. Successful calls do not clear
// lastError, so this speaks of the latest failure.
bool OsFileWasMissing() { return strcmp(lastError, "file not found") == 0; }

// Files in memory have no directories to miss.
bool OsPathWasMissing() { return OsFileWasMissing(); }
