// The seed of a run's random generator (std::srand; the offsets are
// std::rand() / 2147483647.0): the clock, the process id and RUN_NUM mixed,
// so that runs started in one second, in one workspace or in several (an
// array of runs started together), draw different offsets.
#pragma once

#include <sys/types.h>

#include <ctime>

// The seed of the run numbered iPERT_Run, started by process iPid at
// tClock: each value goes through a 64-bit finaliser (SplitMix64) in turn,
// and the two halves of the result are folded into one unsigned. A change
// of any one of the three gives another seed, but for a chance of about one
// in 2^32.
unsigned SELA_PERT_SEED(std::time_t tClock, pid_t iPid, int iPERT_Run);
