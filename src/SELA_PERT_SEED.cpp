// The seed of a run's random generator.
#include "SELA_PERT_SEED.h"

#include <cstdint>

namespace {

// SplitMix64's finaliser: every bit of the input reaches every bit of the
// output.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

unsigned SELA_PERT_SEED(std::time_t tClock, pid_t iPid, int iPERT_Run)
{
    std::uint64_t h = Mix(static_cast<std::uint64_t>(tClock));
    h = Mix(h ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(iPid)));
    h = Mix(h ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(iPERT_Run)));
    return static_cast<unsigned>(h ^ (h >> 32));
}
