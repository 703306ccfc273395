/*
 * Finds the program's directory by cutting its path back to the last separator.
 */
#include "program_dir.h"

#include "../os/os.h"

Text ProgramDir;

void FirstWord(const Text& tail, Text& word) { NextTailWord(tail, 0, word); }

void DirectoryOf(const Text& path, Text& dir) {
  int end = path.length;
  while (end > 0 && !OsIsDirSeparator(path.chars[end - 1])) --end;
  dir = path;
  dir.length = end;
}

void FindProgramDir() {
  static Text path;
  // Cleared first, so a failed query leaves it empty.
  ClearText(ProgramDir);
  if (OsProgramPath(path)) DirectoryOf(path, ProgramDir);
}
