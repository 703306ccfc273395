#ifndef K7TUNE_K7TUNE_MEMORY_SETTINGS_H
#define K7TUNE_K7TUNE_MEMORY_SETTINGS_H

// The DRAM timing dialogue on memall.txt; ends the run.
[[noreturn]] void RunMemorySettings();

#endif
