// The saved dumps that k7cmos reads, and what it says of their versions.
#ifndef K7TUNE_K7CMOS_DUMP_FILE_H
#define K7TUNE_K7CMOS_DUMP_FILE_H

#include "../base/text.h"
#include "../cmos/dump_reader.h"
#include "../os/os.h"

// Reads the file into dump a block at a time; false after a line
// "PATH: reason" when the file cannot be read or holds no whole dump.
bool ReadDumpFile(Text& path, DumpRead& dump);
// Reads the open file into dump as ReadDumpFile does, and closes it; null
// when it holds a whole dump, else why not.
const char* ReadOpenDump(OsFile file, DumpRead& dump);

// Saves the board's version line and CMOS to the file as /s does, after
// what before (when not null) writes, and reads it back; false after the
// line saying why not. The board is started, ProgramDir found. With
// askFirst a file that exists is named and replaced only after a yes; a no
// ends the run, exit 1.
bool SaveDump(const char* name, void (*before)(), bool askFirst = false);

// The line "Bios version: V" with the running board's version.
void WriteBoardVersionLine();

// The running board as one side of a comparison: its version, then CMOS
// past the clock, with restoredOnly only the bytes a restore writes (the
// others stay zero and are never read).
void StartBoard(DumpRead& board, int failureExit);
void ReadBoardCmos(DumpRead& board, bool restoredOnly);

// False after the line "Bios versions differ: V1 in PATH, V2 PLACE" (a
// missing version shown as "none") when the two versions are not the same.
bool SameVersion(const DumpRead& file, const char* path,
                 const DumpRead& other, const char* place, const char* name);

#endif
