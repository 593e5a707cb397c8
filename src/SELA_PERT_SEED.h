// The seed of a run's random generator (std::srand; the offsets are
// std::rand() / 2147483647.0): the clock, the process id, RUN_NUM and entropy
// of the system mixed, so that runs started in one second, in one workspace
// or in several (an array of runs started together, in containers whose
// process ids repeat), draw different offsets.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// A source of random bytes with the contract of getrandom(2): fills up to
// iBytes of pvBuffer and returns how many, or -1 with errno set.
using SELA_PERT_RANDOM_SOURCE = ssize_t (*)(void *pvBuffer, std::size_t iBytes, unsigned iFlags);

// A clock with the contract of clock_gettime(2).
using SELA_PERT_CLOCK_SOURCE = int (*)(clockid_t iClock, struct timespec *pstTime);

// 64 bits that differ between processes whatever their process-id
// namespace: 8 bytes of pfRandom (the system's random source, never waiting
// for it); when it fails or gives fewer, the nanoseconds of pfClock's real
// time and monotonic clocks and the program's load address (which address
// space randomisation moves from process to process) mixed instead.
std::uint64_t SELA_PERT_ENTROPY(SELA_PERT_RANDOM_SOURCE pfRandom, SELA_PERT_CLOCK_SOURCE pfClock);

// SELA_PERT_ENTROPY of the system's random source and clocks.
std::uint64_t SELA_PERT_ENTROPY();

// The seed of the run numbered iPERT_Run, started by process iPid at tClock
// with the entropy iEntropy: each value goes through a 64-bit finaliser
// (SplitMix64) in turn, and the two halves of the result are folded into one
// unsigned. A change of any one of the four gives another seed, but for a
// chance of about one in 2^32.
unsigned SELA_PERT_SEED(std::time_t tClock, pid_t iPid, int iPERT_Run, std::uint64_t iEntropy);
