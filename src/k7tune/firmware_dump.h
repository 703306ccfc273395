// k7tune /b: the firmware segment saved to a file.
#ifndef K7TUNE_K7TUNE_FIRMWARE_DUMP_H
#define K7TUNE_K7TUNE_FIRMWARE_DUMP_H

// Saves the 64 KiB F000 segment as bios.bin in the current directory. The
// image goes to a new file first and replaces bios.bin only when complete.
// On failure a line says why, an existing bios.bin is left as it was, and
// the result is false.
bool DumpFirmware();

#endif
