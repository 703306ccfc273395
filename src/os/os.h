// The operating-system services the program uses. One implementation per
// platform (os_posix_*.cc, os_dos.cc) is linked in; nothing above this layer
// knows which one it runs on.
#ifndef K7TUNE_OS_OS_H
#define K7TUNE_OS_OS_H

#include "../base/text.h"

// The program's entry, defined by each program: the platform's start-up (main
// on a host, start_dos.asm on DOS) calls it once, and it never returns.
extern "C" [[noreturn]] void RunProgram();
// The program's name, defined by each program, for the lines that the
// platform layers write on their own.
extern const char ProgramName[];

typedef int OsFile;
const OsFile kNoFile = -1;
const OsFile kStandardInput = 0;

// Sets up the console: standard handles, break handling and device errors.
// A break request calls onBreak, which ends the run and never returns. A
// break is only ever taken inside a call of this layer, never between two,
// so code that makes no such call (a CMOS change) cannot be cut in two.
void OsStartConsole(void (*onBreak)());
// While held, a break request waits instead of ending the run, inside the
// calls of this layer too; released, a break that waited ends the run at
// once. For the calls between which a break would lose a file.
void OsHoldBreaks(bool hold);

// Writes bytes to standard output. Where the platform can tell that output
// is being lost (a full disk, a closed pipe) it may end the run here with
// exit code 1; elsewhere a failure is not reported.
void OsWriteOutput(const Byte* bytes, int count);

// Writes the text as one line on standard error, with the platform's line
// end; a failure is not reported.
void OsWriteErrorLine(Text& line);

[[noreturn]] void OsExit(int code);

// The command tail as one text (on a host: the arguments joined by blanks,
// cut at 255 characters).
void OsCommandTail(Text& tail);
enum OsWordFound { kNoWord, kWord, kWordTooLong };
// Word number index (0 for the first) of the command line, into word. On
// DOS the words are those of the command tail, split by codes 0x00-0x20; on
// a host each argument is one word as the caller gave it, blanks included,
// so that a path may hold them. A word longer than a text holds is never
// cut: it is reported as too long, and word left empty.
OsWordFound OsCommandWord(int index, Text& word);
// The program's own full path; false when the system does not tell it.
bool OsProgramPath(Text& path);
bool OsIsDirSeparator(char c);

// Opens an existing regular file for reading only; kNoFile on failure.
// Where the system can tell what a name leads to before it opens it, a
// directory or any other kind of file (a device, a FIFO) is refused before
// it is opened: a FIFO would wait for a writer, a device may act on being
// opened.
OsFile OsOpenRead(const char* path);
// Opens a file beside the program for reading only, as OsOpenRead: path is
// its directory and then, from nameAt on, its name. Where the file system
// tells upper and lower case apart, a name that is not there is looked for
// once more in upper case, as files copied from a DOS disk are named
// (FSBALL.TXT); DOS finds a name in any case. path then holds the name
// under which the file was opened.
OsFile OsOpenReadOrUpperCase(Text& path, int nameAt);
// OsTargetIs for such a file, under its name as path gives it or under
// the one OsOpenReadOrUpperCase would try next.
bool OsTargetIsOrUpperCase(Text& path, int nameAt);
// Reads up to count bytes; 0 at the end of the file, -1 on an error.
int OsReadFile(OsFile file, Byte* buffer, int count);
void OsCloseFile(OsFile file);

// A file is written in place of another, the target, through a new file
// that replaces it only when whole. OsFindTarget finds the target and holds
// it, one at a time, and the calls after it work on what it holds: where
// the system has links, the target's directory is held open, so that a
// link or a directory on the way that is changed meanwhile cannot move the
// write, and a check made in between (is it a table?) still holds for the
// file replaced.

// Finds the file that a write to path reaches and holds it as the target:
// path itself, or where a symbolic link at path points, followed to the end
// of a chain of links (a relative link counts from its own directory). The
// target is a file that does not exist yet, or an existing regular file.
// False, with the reason at hand, for a link to nothing (dangling, or a
// loop), a link the system protects (one that another user owns in a
// directory everyone may write to, which may have been planted there), a
// directory and any other kind of file (a device, a FIFO, a socket). path
// stays in use, unchanged, while it is held.
bool OsFindTarget(const char* path);
// The held target's directory as a path, with its closing separator
// (empty for the current directory on a system that gives no other);
// false, with the reason at hand, where the system cannot tell it.
bool OsTargetDirectory(Text& dir);
// The held target's whole path: its directory as OsTargetDirectory gives
// it, then its own name (where links led, the name at their end); false,
// with the reason at hand, where the system cannot tell it.
bool OsTargetPath(Text& path);
// The held target exists: it is to be replaced, not made.
bool OsTargetExists();
// The held target exists and is the file at path, however each is reached
// (through links, other directories or drives).
bool OsTargetIs(const char* path);
// Creates a new, empty file beside the held target, in its directory, so
// that OsReplaceTarget can put it in the target's place, under a short name
// of the system's choosing; name holds it on return (on DOS with the
// target's directory in front). Where the system can tell that the disk has
// no room for maxSize bytes beside the files already on it, the file is not
// made and the reason is a full disk. kNoFile on failure.
OsFile OsCreateTempFile(Text& name, int32_t maxSize);
// Writes all count bytes, or returns false.
bool OsWriteFile(OsFile file, const Byte* bytes, int count);
// Closes a written file, false if its data may not have reached the disk.
bool OsFinishFile(OsFile file);
// Puts the new file from in the held target's place. Refused: an existing
// target without write permission, and, where the system can tell, a target
// that is no longer what OsFindTarget found there (another file, a file
// where there was none, or one that cannot be looked at).
bool OsReplaceTarget(const char* from);
// After OsReplaceTarget has failed: true when the target was already
// removed, so that from is the only copy left. Where the replace is one
// step (a rename over the target) it is never set.
inline bool OsNewFileIsOnlyCopy;
// Removes the new file of that name, as OsCreateTempFile gave it.
void OsRemoveTempFile(const char* name);
// Opens the held target for reading, as OsOpenRead (after OsReplaceTarget,
// what now lies there).
OsFile OsOpenTarget();
// Makes the directory path (no closing separator) where there is none:
// true when a directory of that name is there afterwards, made now or
// before; false, with the reason at hand, when it cannot be made or the
// name is taken by a file.
bool OsMakeDirectory(const char* path);
// What went wrong in the last failed call above, as a short phrase.
const char* OsErrorText();
// The last failed call above found no file of that name (its directory
// exists): a file that is to be made, not one that cannot be read.
bool OsFileWasMissing();
// The same, or no directory of that name on the way: nothing there yet.
bool OsPathWasMissing();

#endif
