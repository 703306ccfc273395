// The frame shared by fsball.txt and memall.txt: the file in the program's
// directory, its lines, and the section whose header holds the BIOS version.
#ifndef K7TUNE_TABLES_TABLE_FILE_H
#define K7TUNE_TABLES_TABLE_FILE_H

#include "../base/text.h"

extern Text Line;

// Opens ProgramDir + name for reading; ends the run with
// "<name> is missing!" when that fails.
void OpenBoardTable(const char* name);
// Reads to the first line that holds BiosVersion and echoes it after
// "Picking: ". A header with nothing after its line end does not count.
void FindBiosSection();
// The next line into Line; empty at the end, however often called.
void ReadTableLine();
void CloseBoardTable();

#endif
