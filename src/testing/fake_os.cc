#include "fake_os.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "../console/console.h"
#include "../os/os.h"

FakeOs fakeOs;

namespace {

struct OpenFile {
  std::string name;
  size_t position = 0;
  bool open = false;
};
std::vector<OpenFile> openFiles(8);

}  // namespace

void StartFakeConsole(const std::string& input) {
  fakeOs = FakeOs();
  fakeOs.input = input;
  openFiles.assign(8, OpenFile());
  openFiles[0].open = true;  // standard input
  StartConsole();
}

void OsStartConsole(void (*onBreak)()) { fakeOs.breakHandler = onBreak; }

void OsWriteOutput(const Byte* bytes, int count) {
  fakeOs.output.append(reinterpret_cast<const char*>(bytes), count);
}

void OsWriteErrorLine(Text& line) {
  fakeOs.errorOutput.append(line.chars, static_cast<size_t>(line.length));
  fakeOs.errorOutput += "\n";
}

void OsExit(int code) { throw RunEnded{code}; }

void OsCommandTail(Text& tail) { SetText(tail, fakeOs.commandTail.c_str()); }

bool OsProgramPath(Text& path) {
  SetText(path, fakeOs.programPath.c_str());
  return fakeOs.programPathKnown;
}

bool OsIsDirSeparator(char c) { return c == '/'; }

OsFile OsOpenRead(const char* path) {
  if (!fakeOs.files.count(path)) return kNoFile;
  for (size_t i = 1; i < openFiles.size(); ++i) {
    if (!openFiles[i].open) {
      openFiles[i] = OpenFile{path, 0, true};
      return static_cast<OsFile>(i);
    }
  }
  return kNoFile;
}

OsFile OsOpenReadOrUpperCase(Text& path, int) {
  return OsOpenRead(CString(path));
}

int OsReadFile(OsFile file, Byte* buffer, int count) {
  const std::string& data =
      file == kStandardInput ? fakeOs.input : fakeOs.files[openFiles[file].name];
  if (file == kStandardInput) ++fakeOs.readCalls;
  size_t& position = openFiles[file].position;
  size_t n = std::min(static_cast<size_t>(count), data.size() - position);
  if (fakeOs.readChunk > 0) n = std::min(n, fakeOs.readChunk);
  memcpy(buffer, data.data() + position, n);
  position += n;
  return static_cast<int>(n);
}

void OsCloseFile(OsFile file) {
  fakeOs.fileCalls.push_back("close " + std::to_string(file));
  if (file >= 0) openFiles[file].open = false;
}

bool OsFinalTarget(const char* path, Text& target) {
  SetText(target, path);
  return true;
}
bool OsSameFile(const char* a, const char* b) {
  return fakeOs.files.count(a) && strcmp(a, b) == 0;
}
OsFile OsCreateTempFile(const char*, Text&, int32_t) { return kNoFile; }
bool OsWriteFile(OsFile, const Byte*, int) { return false; }
bool OsFinishFile(OsFile) { return false; }
bool OsReplaceFile(const char*, const char*) { return false; }
void OsRemoveFile(const char* path) {
  fakeOs.fileCalls.push_back(std::string("remove ") + path);
}
const char* OsErrorText() { return "not in this test"; }
