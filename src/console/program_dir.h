// What a program learns of how it was started: the words of its command
// tail and the directory it was loaded from, where its tables lie.
#ifndef K7TUNE_CONSOLE_PROGRAM_DIR_H
#define K7TUNE_CONSOLE_PROGRAM_DIR_H

#include "../base/text.h"

// The program's directory, with its closing separator, or empty (the
// current directory) when the system does not tell the program's path.
extern Text ProgramDir;

// The first word of a command tail; words are split by codes 0x00-0x20.
void FirstWord(const Text& tail, Text& word);
// The directory part of a path: up to and including its last separator.
void DirectoryOf(const Text& path, Text& dir);
// Sets ProgramDir from the path the system reports for the program.
void FindProgramDir();

#endif
