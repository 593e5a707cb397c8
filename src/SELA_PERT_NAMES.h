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
// file's temporary name (SELA_TEMP_FILE) and the channel's sanity check file
// (SELA_REPORT_SANITY_INFO_PATH); then the stand-in's results file
// "SELA_ROLO_results,<SAT_NAME>+<instrument>.nc" and its temporary name.
std::vector<std::string> SELA_PERT_FILE_NAMES(const stPERT_Run &stRun);

// The temporary name (without its folder) of the shortest PERT run file that
// the run's PERT_MODE, SAT_NAME and RUN_NUM can form: one whose channel name
// has one character. Known before the SRF file is read.
std::string SELA_PERT_SHORTEST_RUN_FILE_NAME(const stPERT_Run &stRun);

// The longest name, in bytes, that a file may have in the folder pcFolder:
// pathconf's _PC_NAME_MAX, or NAME_MAX when the system gives no limit or the
// folder cannot be examined.
std::size_t SELA_PERT_NAME_MAX(const char *pcFolder);

// Whether PERT_MODE and SAT_NAME, as typed, may be part of a file name:
// each passes name_is_safe_file_part, and the shortest PERT run file name
// they form fits the limit of the results folder. 0: they may. 1: after
// "PERT_MODE cannot be part of a file name: <PERT_MODE>", or "SAT_NAME
// cannot be part of a file name: <SAT_NAME>", or, for a name too long, the
// first of these lines followed by "With SAT_NAME <SAT_NAME>, the PERT run
// file names would have at least <n> characters, beyond the limit of <limit>
// of the folder ./results_PERT/".
int SELA_PERT_CHECK_COMMAND_NAMES(const stPERT_Run &stRun);

// Whether every file name of SELA_PERT_FILE_NAMES fits the limit of the
// results folder. 0: they fit. 1: after "The file name <name> has <n>
// characters, beyond the limit of <limit> of the folder ./results_PERT/" for
// the longest of them.
int SELA_PERT_CHECK_FILE_NAMES(const stPERT_Run &stRun);
