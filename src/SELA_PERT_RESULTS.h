// Result collection of one perturbation run: the results file that the SELA
// application left behind "./results/", the sanity check file of each of its
// channels, and one PERT run file per channel.
#pragma once

#include "SELA_PERT_RUN.h"

// The collection phase: lists "./results/" for "," + SAT_NAME, opens the first
// name read-only, reads its dimensions chan, chan_strlen, date and the
// variable phase_ang, then per channel irr_rolo, channel_name and the sanity
// check file, and writes the channel's PERT run file (under a temporary name,
// renamed over the final one once closed).
//   0: every PERT run file written; the results file is open, held by
//      pstRun->stResults_NC (the caller closes it).
//   1: after the listing's lines or one line of the driver's own; PERT run
//      files of earlier channels stay written; the results file is closed.
int SELA_PERT_COLLECT_RESULTS(stPERT_Run *pstRun);
