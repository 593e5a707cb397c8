// The seed of a run's random generator.
#include "SELA_PERT_SEED.h"

#include <sys/random.h>

#include <cstring>

namespace {

// Its address moves with the program's load address from process to
// process (address space randomisation).
const char cAddress_Anchor = 0;

// SplitMix64's finaliser: every bit of the input reaches every bit of the
// output.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Nanoseconds since the clock's origin, 0 when it cannot be read.
std::uint64_t Nanoseconds(SELA_PERT_CLOCK_SOURCE pfClock, clockid_t iClock)
{
    struct timespec stTime {};
    if (pfClock(iClock, &stTime) != 0) return 0;
    return static_cast<std::uint64_t>(stTime.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(stTime.tv_nsec);
}

}  // namespace

std::uint64_t SELA_PERT_ENTROPY(SELA_PERT_RANDOM_SOURCE pfRandom, SELA_PERT_CLOCK_SOURCE pfClock)
{
    unsigned char cBytes[sizeof(std::uint64_t)] = {};
    // GRND_NONBLOCK: a system whose pool is not ready yet gets the clocks
    // rather than a run that waits.
    if (pfRandom(cBytes, sizeof cBytes, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof cBytes)) {
        std::uint64_t iEntropy = 0;
        std::memcpy(&iEntropy, cBytes, sizeof iEntropy);
        return iEntropy;
    }
    std::uint64_t h = Mix(Nanoseconds(pfClock, CLOCK_REALTIME));
    h = Mix(h ^ Nanoseconds(pfClock, CLOCK_MONOTONIC));
    return Mix(h ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&cAddress_Anchor)));
}

std::uint64_t SELA_PERT_ENTROPY()
{
    return SELA_PERT_ENTROPY(getrandom, clock_gettime);
}

unsigned SELA_PERT_SEED(std::time_t tClock, pid_t iPid, int iPERT_Run, std::uint64_t iEntropy)
{
    std::uint64_t h = Mix(static_cast<std::uint64_t>(tClock));
    h = Mix(h ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(iPid)));
    h = Mix(h ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(iPERT_Run)));
    h = Mix(h ^ iEntropy);
    return static_cast<unsigned>(h ^ (h >> 32));
}
