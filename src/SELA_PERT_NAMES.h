// The file names that a perturbation run forms from the names it is given
// (PERT_MODE, SAT_NAME, RUN_NUM) and reads (the instrument and channel names
// of the SRF file), checked against the file-name limit of the folder they
// go into before anything is written and before the application runs: a
// name that fits the readers' limits may still make a file name too long,
// and the run would fail only after the application's work.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SELA_PERT_RUN.h"

// The folder of the results while the application runs (the results link
// points at it): the file names are checked against its limit.
inline constexpr char cDirectory_SELA_PERT_Res[] = "./results_PERT/";

// The names (without their folder) of the files that the run forms in the
// results folder, temporary names included: for each channel of
// stRun.stList_Chans, its PERT run file (SELA_PERT_RUN_FILE_PATH), that
// file's temporary name (SELA_TEMP_FILE) and the channel's sanity check file;
// then the results file of the application and its temporary name (the
// results folder's names come from SELA_RESULTS_NAMES.h).
std::vector<std::string> SELA_PERT_FILE_NAMES(const stPERT_Run &stRun);

// The name (without its folder) of the shortest PERT run file that the
// run's PERT_MODE, SAT_NAME and RUN_NUM can form: one whose channel name has
// one character. Known before the SRF file is read.
std::string SELA_PERT_SHORTEST_RUN_FILE_NAME(const stPERT_Run &stRun);

// The longest name, in bytes, that a file may have in the folder pcFolder:
// pathconf's _PC_NAME_MAX, or NAME_MAX when the system gives no limit or the
// folder cannot be examined.
std::size_t SELA_PERT_NAME_MAX(const char *pcFolder);

// Whether PERT_MODE and SAT_NAME, as typed, may be part of a file name:
// each passes name_is_safe_file_part and holds no "," (only the results file
// of the application may hold one in the results folder), and the shortest
// PERT run file name they form fits the limit of the results folder with
// its temporary name. 0: they may. 1: after "PERT_MODE cannot be part of a
// file name: <PERT_MODE>" or "SAT_NAME cannot be part of a file name:
// <SAT_NAME>"; for a "," followed by the line saying that only the results
// file may hold one; for a name too long, the line of the longer of the two
// names, followed by "With this SAT_NAME (<n> characters) and PERT_MODE (<n>
// characters), the PERT run file names would have at least <n> characters,
// beyond the <fit> that the folder ./results_PERT/ allows them (its limit of
// <limit>, less <n> for their temporary names)".
int SELA_PERT_CHECK_COMMAND_NAMES(const stPERT_Run &stRun);

// Whether every channel name to calibrate holds no "," and every file name
// of SELA_PERT_FILE_NAMES fits the limit of the results folder. 0: they do.
// 1: after "The channel name <name> of the SRF file cannot be part of a file
// name" and the line saying that only the results file may hold a ",", or
// after "The file name <name> has <n> characters, beyond the limit of
// <limit> of the folder ./results_PERT/" for the longest name.
int SELA_PERT_CHECK_FILE_NAMES(const stPERT_Run &stRun);
