// Result collection of one perturbation run: the results file that the SELA
// application left behind "./results/", the sanity check file of each of its
// channels, and one PERT run file per channel.
#pragma once

#include "SELA_PERT_RUN.h"

// The collection phase: lists "./results/" for "," + SAT_NAME, opens the first
// name read-only (only a regular file, or a link to one: a FIFO or device
// there is refused before the library opens it), reads its dimensions chan,
// chan_strlen, date and the variable phase_ang, then every channel_name (a
// name given twice is refused), removes the PERT run file of this run's name
// of each channel to calibrate that has no results (with a line), then per
// channel irr_rolo and the sanity check file (SELA_PERT_READ_SANITY; a row
// without its block gets a line), and writes the channel's PERT run file
// (under a temporary name, renamed over the final one once closed). The
// failure lines of the sanity check file and of the PERT run file are
// followed by the line naming the file (SELA_REPORT_PRINT_FILE_REASON).
//   0: every PERT run file written; the results file is open, held by
//      pstRun->stResults_NC (the caller closes it).
//   1: after the listing's lines or the driver's own; PERT run files of
//      earlier channels stay written; the results file is closed.
int SELA_PERT_COLLECT_RESULTS(stPERT_Run *pstRun);
