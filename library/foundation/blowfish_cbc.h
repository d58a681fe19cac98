// Blowfish in cipher block chaining mode without padding. A final block
// shorter than eight bytes is XOR'ed with the encryption of the last
// chaining value (the previous ciphertext block, or the initialisation
// vector when there is no whole block), in both directions, so the
// ciphertext is as long as the plaintext.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvik {

inline constexpr size_t kBlowfishBlockSize = 8;
using BlowfishBlock = std::array<uint8_t, kBlowfishBlockSize>;

// Key lengths Blowfish accepts: 8 to 56 bytes.
std::vector<uint8_t> blowfishCbcEncrypt(std::span<const uint8_t> key, const BlowfishBlock& iv,
                                        std::span<const uint8_t> plain);
std::vector<uint8_t> blowfishCbcDecrypt(std::span<const uint8_t> key, const BlowfishBlock& iv,
                                        std::span<const uint8_t> cipher);

}  // namespace zorvik
