// The CMOS dump that k7tune /d shows and k7cmos /s saves.
#ifndef K7TUNE_CMOS_CMOS_DUMP_H
#define K7TUNE_CMOS_CMOS_DUMP_H

// Prints CMOS 0x00-0x7F as sixteen columns, each byte read as it is shown.
void DumpCmos();

#endif
