// Result collection of one perturbation run: the results file that the SELA
// application left behind "./results/", the sanity check file of each of its
// channels, and one PERT run file per channel.
#pragma once

#include "SELA_PERT_RUN.h"

// The collection phase: opens the results file (SELA_PERT_OPEN_RESULTS),
// checks its layout and reads its channel names (each checked: safe as a
// file name, given once, a channel to calibrate), the date of each
// observation file and the phase angles (SELA_PERT_RESULTS_FILE.h), prints a
// line for each channel to calibrate that has no results, then per channel
// reads irr_rolo and the sanity check file (SELA_PERT_READ_SANITY) and
// writes the channel's PERT run file under its temporary name. Only once
// every table is written and closed are the tables of this run's name of
// the channels without results removed and every table renamed over its
// final name, so a run that stops or is killed before leaves every earlier
// table as it was, and the window for a mixed set is the renames alone. A
// row whose file no date names, or without its block, its "Observed
// Irradiance" line or a number of that line in the sanity check file, gets
// fill values and a line. The failure lines of the sanity check file and of
// the PERT run file are followed by the line naming the file
// (SELA_REPORT_PRINT_FILE_REASON).
//   0: every PERT run file written; the results file is open, held by
//      pstRun->stResults_NC (the caller closes it).
//   1: after the listing's lines or the driver's own; the temporary files
//      of this run are removed, and no table was renamed or removed unless
//      the failure came among the renames; the results file is closed.
int SELA_PERT_COLLECT_RESULTS(stPERT_Run *pstRun);

// Removes from "./results/" the temporary files of PERT run files that a
// run of the driver stopped or killed while writing its tables left
// behind: the entries whose names are ".tmp_" and a PERT run file name
// (SELA_TEMP_FILE_FINAL_NAME, SELA_PERT_IS_RUN_FILE_NAME), of any mode,
// satellite and run; a folder there stays, a link goes without being
// followed, and no other name is touched. The workspace lock keeps any
// other run from writing there meanwhile.
//   0: removed, or none.  1: after "Cannot remove a temporary file of an
//      interrupted run" (or "Cannot read the directory ./results/") and the
//      line naming the file.
int SELA_PERT_REMOVE_STALE_TEMPORARIES(const stPERT_Run &stRun);
