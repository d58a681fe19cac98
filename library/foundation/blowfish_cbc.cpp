#include "foundation/blowfish_cbc.h"

#include <nettle/blowfish.h>

#include <algorithm>

#include "foundation/precondition.h"

namespace zorvik {

namespace {

enum class Direction { kEncrypt, kDecrypt };

blowfish_ctx keySchedule(std::span<const uint8_t> key) {
    require(key.size() >= BLOWFISH_MIN_KEY_SIZE && key.size() <= BLOWFISH_MAX_KEY_SIZE,
            "Blowfish: a key is 8 to 56 bytes");
    blowfish_ctx context{};
    // The result only flags a weak key; the schedule is complete either way
    // and the file format does not avoid them.
    static_cast<void>(blowfish_set_key(&context, key.size(), key.data()));
    return context;
}

std::vector<uint8_t> run(Direction direction, std::span<const uint8_t> key, const BlowfishBlock& iv,
                         std::span<const uint8_t> input) {
    const blowfish_ctx context = keySchedule(key);
    std::vector<uint8_t> output(input.size());
    BlowfishBlock chain = iv;
    BlowfishBlock block{};
    const size_t whole = input.size() / kBlowfishBlockSize * kBlowfishBlockSize;
    for (size_t at = 0; at < whole; at += kBlowfishBlockSize) {
        const uint8_t* in = input.data() + at;
        uint8_t* out = output.data() + at;
        if (direction == Direction::kEncrypt) {
            for (size_t i = 0; i < kBlowfishBlockSize; ++i) block[i] = in[i] ^ chain[i];
            blowfish_encrypt(&context, kBlowfishBlockSize, out, block.data());
            std::copy_n(out, kBlowfishBlockSize, chain.begin());
        } else {
            blowfish_decrypt(&context, kBlowfishBlockSize, block.data(), in);
            for (size_t i = 0; i < kBlowfishBlockSize; ++i) out[i] = block[i] ^ chain[i];
            std::copy_n(in, kBlowfishBlockSize, chain.begin());
        }
    }
    if (whole < input.size()) {
        blowfish_encrypt(&context, kBlowfishBlockSize, block.data(), chain.data());
        for (size_t i = whole; i < input.size(); ++i) output[i] = input[i] ^ block[i - whole];
    }
    return output;
}

}  // namespace

std::vector<uint8_t> blowfishCbcEncrypt(std::span<const uint8_t> key, const BlowfishBlock& iv,
                                        std::span<const uint8_t> plain) {
    return run(Direction::kEncrypt, key, iv, plain);
}

std::vector<uint8_t> blowfishCbcDecrypt(std::span<const uint8_t> key, const BlowfishBlock& iv,
                                        std::span<const uint8_t> cipher) {
    return run(Direction::kDecrypt, key, iv, cipher);
}

}  // namespace zorvik
