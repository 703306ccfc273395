// k7cmos's four modes. Each ends the run.
#ifndef K7TUNE_K7CMOS_MODES_H
#define K7TUNE_K7CMOS_MODES_H

#include "../base/text.h"
#include "../console/byte_source.h"

const int kExitDiffers = 1;
const int kExitUnreadable = 2;
// /c: the two sides are dumps of different BIOS versions (or one has none),
// whose bytes hold other settings: never taken for a backup of the other.
const int kExitOtherVersion = 3;
// /l: no section added.
const int kExitNothingAdded = 2;
// /c, /t and /l: words that the mode cannot take.
const int kExitUsage = 2;

// Saves CMOS to the file, with the board's version line before the dump.
[[noreturn]] void RunSave(Text& path);
// Compares the file with CMOS now, or, when other is not empty, with the
// other file, without touching the board. Exit 0 when the versions are the
// same and no byte of 0x0E-0x7F differs, 1 when bytes differ, 2 when a file
// or the board cannot be read or a file is no dump, 3 when the versions
// differ: the higher code the less the two sides have in common, as a
// batch file's IF ERRORLEVEL, highest first, takes them.
[[noreturn]] void RunCompare(Text& path, Text& other);
// Writes back the bytes of 0x10-0x7F in which CMOS differs from the file,
// once the user has agreed.
[[noreturn]] void RunRestore(Text& path);
// Shows what k7tune would take from fsball.txt and memall.txt on this
// board and what it would write, and the traps in them. Exit 0 when both
// are usable and nothing is flagged, 1 with warnings, 2 when a table cannot
// be used.
[[noreturn]] void RunTableCheck();
// The traps of form in the section for BiosVersion of a table that read
// gives (file passed on to it), fsball.txt's (fsb) or memall.txt's, found
// as RunTableCheck finds them but without the board: the header k7tune
// picks and a line for each trap. Returns kExitDone when none is flagged,
// kExitDiffers when only letters of the template are missing (the fields
// k7tune /m then leaves alone, as in a template learned in part), and
// kExitUnreadable for any other trap or a table without the section.
int CheckTableForm(bool fsb, OsFile file, ByteReader read);
// Learns a section of fsball.txt or memall.txt, as the word after /l
// says, from the dumps named after it, and adds it to the table once the
// user has agreed. Exit 0 when added, 1 when added with a warning, 2 when
// nothing was added. Returns only when the word names no setting.
void RunLearn();
// Guided learning, one step per boot (guided.h has its exit codes).
[[noreturn]] void RunGuided();

#endif
