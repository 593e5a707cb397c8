// The byte that the driver's test build (SELA_PERT_FIXED_ENTROPY_EXE) reads
// from its random source, at every position.
#pragma once

#include <cstdint>

namespace sela_test {

inline constexpr unsigned char kFixed_Random_Byte = 0x5A;
inline constexpr std::uint64_t kFixed_Entropy = 0x5A5A5A5A5A5A5A5AULL;

}  // namespace sela_test
