// Perturbation of one channel's SRF in the three SRF modes of a perturbed
// run, and the random variate they draw. Each routine works on the channel
// in place and prints, under the driver's routine name, why it cannot.
//
// Random variates are rand() / 2147483647.0, in [0, 1]; the caller seeds the
// generator. SRF_SHAPE draws one per sample; the other two draw nothing.
#pragma once

#include "SELA_PERT_RUN.h"

// One variate u = rand() / 2147483647.0.
double SELA_PERT_DRAW();

// Moves every wavelength of the channel by (lambda[1] - lambda[0]) *
// dSRF_Shift, stored in pstRun->dSRF_Shift_Chan; responses untouched.
//   0: shifted.  1: the channel has fewer than two samples, its first step is
//      0, or the shift is not a finite number (message naming it); channel and
//      dSRF_Shift_Chan unchanged.
int SELA_PERT_SHIFT_CHANNEL(stPERT_Run *pstRun, stChannel *pstChannel);

// Adds to each response an offset u * dMax_Pert_Shape - dMax_Pert_Shape / 2
// (one draw per sample), sets negative responses to 0.0 and divides the
// channel by its largest response, so that its maximum is 1.0.
//   0: done.  1: the largest response is not positive, so there is nothing to
//      divide by (message naming the channel); the responses hold the offsets.
int SELA_PERT_SHAPE_CHANNEL(stPERT_Run *pstRun, stChannel *pstChannel);

// Keeps every |iNum_Skip|-th sample from sample 0 (k of them), appends the
// last sample when the last kept response is positive and k < n (else slot k
// holds 0.0), fills the slots after k with -999.0 and divides the responses
// of slots 0..k by the largest kept response. The sample count stays n.
// iNum_Skip must not be 0 (the caller refuses such a step).
//   0: done.  1: the largest kept response is not positive (message naming the
//      channel); the channel is unchanged.
int SELA_PERT_SAMPLING_CHANNEL(stPERT_Run *pstRun, stChannel *pstChannel);
