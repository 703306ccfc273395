#ifndef K7TUNE_K7TUNE_RUN_H
#define K7TUNE_K7TUNE_RUN_H

#include "../machine/bios_version.h"
#include "../base/text.h"

// Set once per run, before the mode is chosen.
extern char BiosVersion[kBiosVersionLength + 1];
// The program's directory, with its closing separator, or empty.
extern Text ProgramDir;


// The first word of a command tail; words are split by codes 0x00-0x20.
void FirstWord(const Text& tail, Text& word);
// The directory part of a path: up to and including its last separator.
void DirectoryOf(const Text& path, Text& dir);

#endif
