// The frame shared by fsball.txt and memall.txt: the file in the program's
// directory, its lines, and the section whose header holds the BIOS version.
#ifndef K7TUNE_TABLES_TABLE_FILE_H
#define K7TUNE_TABLES_TABLE_FILE_H

#include "../base/text.h"
#include "../console/byte_source.h"
#include "../os/os.h"

inline constexpr char kFsbTableName[] = "fsball.txt";
inline constexpr char kMemoryTableName[] = "memall.txt";

// The block a table is read through, one for each program: the larger it
// is, the faster a section at the end of a table of megabytes is found.
extern Byte TableBlock[];
extern const int kTableBlockSize;

extern Text Line;
// The lines read so far (Line's number from 1), from where it was last set
// to 0.
extern Word TableLineNumber;

// ProgramDir + name, the table of that name beside the program; false for a
// directory too long to take the name, which gives no path at all, never a
// shortened one that could name some other file.
bool TablePath(const char* name, Text& path);
// Opens ProgramDir + name for reading, where case counts under its
// upper-case name too (OsOpenReadOrUpperCase); false after the line
// "<name> is missing!" when that fails.
bool TryOpenBoardTable(const char* name);
// Reads a table through read instead (file is passed on to it): one that is
// still to be written, made of another's bytes.
void OpenTableFrom(OsFile file, ByteReader read);
// The same as TryOpenBoardTable, but ends the run when the file cannot be
// opened.
void OpenBoardTable(const char* name);
// WriteFileSafely (console/safe_file.h) for a file saved from the board,
// unless the file it would replace is one of the two tables in ProgramDir,
// however the path names it: a table is no backup, and saving over it would
// lose it without a word. Returns null when done, else why not.
const char* WriteUnlessTable(const char* target, Text& temp, int32_t maxSize,
                             bool (*write)(OsFile file));
// The first half of WriteUnlessTable: OsFindTarget, and the refusal of a
// table. Null when target is held for WriteHeldTarget, else why not.
const char* HoldTargetUnlessTable(const char* target);
// Reads to the first line that holds BiosVersion, into Line; true when it
// is a header. A header with nothing after its line end does not count.
bool SearchBiosSection();
// The same, but ends the run when there is no header, and echoes the one
// found with WritePicking.
void FindBiosSection();
// The line on standard error that says where a section for BiosVersion
// comes from, for a table that holds none: the boot floppy's learning, or
// k7cmos /l.
void PointToLearning();
// The header in Line after "Picking: ", as a line.
void WritePicking();
// Line holds BiosVersion.
bool LineHoldsVersion();
// The next line into Line; empty at the end, however often called. True
// when a CR ended it.
bool ReadTableLine();
// Where the next line starts, counted in bytes from the start of the file.
int32_t TableOffset();
// Called after each line read, when set: whether a CR ended the line.
extern void (*AfterTableLine)(bool endedByCr);
// After a line that a CR ended: whether an LF came right after the CR.
bool TableLfAfterCr();
// Nothing more to read: a Ctrl-Z or the end of the file is next.
bool TableAtEnd();
void CloseBoardTable();

#endif
