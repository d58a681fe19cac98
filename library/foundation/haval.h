// HAVAL, the one-way hash of Zheng, Pieprzyk and Seberry (1992), in its
// 256-bit form with five passes: the key derivation of firmware files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvik {

inline constexpr size_t kHavalDigestSize = 32;

// The 32-byte digest of data: the eight chaining words, each least
// significant byte first.
std::array<uint8_t, kHavalDigestSize> haval256Pass5(std::span<const uint8_t> data);

}  // namespace zorvik
