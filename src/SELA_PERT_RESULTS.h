// Result collection of one perturbation run: the results file that the SELA
// application left behind "./results/", the sanity check file of each of its
// channels, and one PERT run file per channel.
#pragma once

#include "SELA_PERT_RUN.h"

// The collection phase: opens the results file (SELA_PERT_OPEN_RESULTS),
// checks its layout and reads its phase angles, channel names and the date
// of each observation file (SELA_PERT_RESULTS_FILE.h: a name given twice is
// refused), removes the PERT run file of this run's name of each channel to
// calibrate that has no results (with a line), then per channel reads
// irr_rolo and the sanity check file (SELA_PERT_READ_SANITY) and writes the
// channel's PERT run file (under a temporary name, renamed over the final
// one once closed). A row whose file no date names, or without its block or
// its "Observed Irradiance" line in the sanity check file, gets fill values
// and a line. The failure lines of the sanity check file and of the PERT run
// file are followed by the line naming the file
// (SELA_REPORT_PRINT_FILE_REASON).
//   0: every PERT run file written; the results file is open, held by
//      pstRun->stResults_NC (the caller closes it).
//   1: after the listing's lines or the driver's own; PERT run files of
//      earlier channels stay written; the results file is closed.
int SELA_PERT_COLLECT_RESULTS(stPERT_Run *pstRun);
