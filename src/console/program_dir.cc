#include "program_dir.h"

#include "../os/os.h"

Text ProgramDir;

int NextTailWord(const Text& tail, int i, Text& word) {
  ClearText(word);
  while (i < tail.length && static_cast<Byte>(tail.chars[i]) <= 0x20) ++i;
  while (i < tail.length && static_cast<Byte>(tail.chars[i]) > 0x20)
    AppendChar(word, tail.chars[i++]);
  return i;
}

void FirstWord(const Text& tail, Text& word) { NextTailWord(tail, 0, word); }

void DirectoryOf(const Text& path, Text& dir) {
  int end = path.length;
  while (end > 0 && !OsIsDirSeparator(path.chars[end - 1])) --end;
  dir = path;
  dir.length = end;
}

void FindProgramDir() {
  static Text path;
  ClearText(ProgramDir);
  if (OsProgramPath(path)) DirectoryOf(path, ProgramDir);
}
