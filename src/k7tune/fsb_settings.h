#ifndef K7TUNE_K7TUNE_FSB_SETTINGS_H
#define K7TUNE_K7TUNE_FSB_SETTINGS_H

// The FSB dialogue on fsball.txt; ends the run.
[[noreturn]] void RunFsbSettings();

#endif
