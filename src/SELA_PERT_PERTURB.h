// Perturbation of the inputs of one run: the observation loop (time and
// satellite position of every lunar observation file, perturbed in SAT_POS,
// written into its working copy) and the SRF loop (the channels to calibrate,
// perturbed in SRF_SHIFT, SRF_SHAPE or SRF_SAMPLING, written into the SRF
// working copy). Values are always read from the unperturbed set, so each run
// starts again from them; a reference run writes them back unchanged.
//
// Random variates are rand() / 2147483647.0, in [0, 1]; the caller seeds the
// generator. Only a perturbed run draws: three per file in SAT_POS (X, Y, Z),
// one per sample in SRF_SHAPE.
#pragma once

#include "SELA_PERT_RUN.h"

// The observation loop, for every file of stFiles_List in order: read through
// "./data/", store time and position, perturb in a perturbed SAT_POS run,
// write the position into "./data_PERT/".
//   0: every working copy written.  1: after the reader's or writer's message
//      and the driver's own line; files before the failing one are written.
int SELA_PERT_OBS_LOOP(stPERT_Run *pstRun);

// The SRF loop: in a perturbed run of an SRF mode, perturb every channel to
// calibrate; then, in every mode, write the channels into the SRF working
// copy "./SRFs_PERT/" + the SRF file's name.
//   0: written.  1: a channel could not be perturbed (nothing written), or the
//      write failed (after the writer's message and the driver's own line).
int SELA_PERT_SRF_LOOP(stPERT_Run *pstRun);
