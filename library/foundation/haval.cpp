#include "foundation/haval.h"

#include <bit>
#include <cstring>

namespace zorvik {

namespace {

constexpr size_t kBlockSize = 128;
constexpr size_t kWordsPerBlock = 32;
constexpr int kPasses = 5;
// The trailer closes the last block: the version, pass count and digest
// length packed into two bytes, then the message length in bits.
constexpr size_t kTrailerSize = 10;
constexpr uint8_t kVersion = 1;
constexpr unsigned kDigestBits = 256;

using Word = uint32_t;

// The binary digits of pi after the point, 32 at a time: the first eight words
// start the chaining value, the next 128 are the constants of passes 2 to 5
// (pass 1 adds none).
constexpr std::array<Word, 8> kInitial{
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89
};
constexpr std::array<std::array<Word, kWordsPerBlock>, kPasses - 1> kConstants{{
    {
        0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
        0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96,
        0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69,
        0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658, 0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5,
    },
    {
        0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0, 0x603A180E,
        0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60, 0xE65525F3, 0xAA55AB94,
        0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF, 0x7C72E993,
        0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6, 0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C,
    },
    {
        0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC, 0xFB21A991,
        0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88, 0x23893E81, 0xD396ACC5,
        0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A, 0x9E1F9B5E, 0x21C66842, 0xF6E96C9A,
        0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68, 0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4,
    },
    {
        0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619, 0x456F9FB4,
        0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6, 0x4ED3AA62, 0x363F7706,
        0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3, 0x49F1C09B, 0x075372C9, 0x80991B7B,
        0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B, 0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4,
    },
}};

// The order in which each pass takes the block's words.
constexpr std::array<std::array<uint8_t, kWordsPerBlock>, kPasses> kWordOrder{{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
    {5, 14, 26, 18, 11, 28, 7, 16, 0, 23, 20, 22, 1, 10, 4, 8,
     30, 3, 21, 9, 17, 24, 29, 6, 19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9, 4, 20, 28, 17, 8, 22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3, 1, 0, 18, 27, 13, 6, 21, 10, 23, 11, 5, 2},
    {24, 4, 0, 14, 2, 7, 28, 23, 26, 6, 30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9, 1, 29, 5, 15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0, 12, 7, 13, 8, 31, 10,
     5, 9, 14, 30, 18, 6, 28, 24, 2, 23, 16, 22, 4, 1, 25, 15},
}};

// The five Boolean functions, written as their sums of products; x[k] is
// the paper's x_k.
using Inputs = std::array<Word, 7>;

Word f1(const Inputs& x) {
    return (x[1] & x[4]) ^ (x[2] & x[5]) ^ (x[3] & x[6]) ^ (x[0] & x[1]) ^ x[0];
}

Word f2(const Inputs& x) {
    return (x[1] & x[2] & x[3]) ^ (x[2] & x[4] & x[5]) ^ (x[1] & x[2]) ^ (x[1] & x[4]) ^ (x[2] & x[6]) ^
           (x[3] & x[5]) ^ (x[4] & x[5]) ^ (x[0] & x[2]) ^ x[0];
}

Word f3(const Inputs& x) {
    return (x[1] & x[2] & x[3]) ^ (x[1] & x[4]) ^ (x[2] & x[5]) ^ (x[3] & x[6]) ^ (x[0] & x[3]) ^ x[0];
}

Word f4(const Inputs& x) {
    return (x[1] & x[2] & x[3]) ^ (x[2] & x[4] & x[5]) ^ (x[3] & x[4] & x[6]) ^ (x[1] & x[4]) ^ (x[2] & x[6]) ^
           (x[3] & x[4]) ^ (x[3] & x[5]) ^ (x[3] & x[6]) ^ (x[4] & x[5]) ^ (x[4] & x[6]) ^ (x[0] & x[4]) ^ x[0];
}

Word f5(const Inputs& x) {
    return (x[1] & x[4]) ^ (x[2] & x[5]) ^ (x[3] & x[6]) ^ (x[0] & x[1] & x[2] & x[3]) ^ (x[0] & x[5]) ^ x[0];
}

constexpr std::array<Word (*)(const Inputs&), kPasses> kFunctions{f1, f2, f3, f4, f5};

// The permutation of the five-pass variant in front of each function:
// kPermutation[p][k] names the register that enters as the function's x_k.
constexpr std::array<std::array<uint8_t, 7>, kPasses> kPermutation{{
    {6, 2, 5, 0, 1, 4, 3},
    {5, 4, 3, 0, 1, 2, 6},
    {5, 1, 3, 4, 0, 6, 2},
    {6, 4, 0, 2, 3, 5, 1},
    {1, 3, 4, 6, 0, 5, 2},
}};

void compress(std::array<Word, 8>& chain, const uint8_t* block) {
    std::array<Word, kWordsPerBlock> w{};
    for (size_t i = 0; i < kWordsPerBlock; ++i) {
        const uint8_t* b = block + 4 * i;
        w[i] = Word{b[0]} | Word{b[1]} << 8 | Word{b[2]} << 16 | Word{b[3]} << 24;
    }
    std::array<Word, 8> t = chain;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t step = 0; step < kWordsPerBlock; ++step) {
            // The registers turn by one each step: register j of the step
            // is t[(j - step) mod 8], and register 7 takes the result.
            const auto reg = [&](size_t j) -> Word& { return t[(j + 8 - step % 8) % 8]; };
            Inputs x{};
            for (size_t k = 0; k < x.size(); ++k) x[k] = reg(kPermutation[pass][k]);
            Word sum = std::rotr(kFunctions[pass](x), 7) + std::rotr(reg(7), 11) + w[kWordOrder[pass][step]];
            if (pass > 0) sum += kConstants[pass - 1][step];
            reg(7) = sum;
        }
    }
    for (size_t i = 0; i < chain.size(); ++i) chain[i] += t[i];
}

}  // namespace

std::array<uint8_t, kHavalDigestSize> haval256Pass5(std::span<const uint8_t> data) {
    std::array<Word, 8> chain = kInitial;
    const size_t whole = data.size() / kBlockSize * kBlockSize;
    for (size_t at = 0; at < whole; at += kBlockSize) compress(chain, data.data() + at);

    // The rest, the 0x01 byte, zeros up to the trailer, and the trailer: one
    // block, or two when the rest leaves no room for the trailer.
    std::array<uint8_t, 2 * kBlockSize> tail{};
    const size_t rest = data.size() - whole;
    if (rest > 0) std::memcpy(tail.data(), data.data() + whole, rest);
    tail[rest] = 0x01;
    const size_t tailSize = rest + 1 + kTrailerSize <= kBlockSize ? kBlockSize : 2 * kBlockSize;
    uint8_t* trailer = tail.data() + tailSize - kTrailerSize;
    trailer[0] = static_cast<uint8_t>((kDigestBits & 0x3) << 6 | kPasses << 3 | kVersion);
    trailer[1] = static_cast<uint8_t>(kDigestBits >> 2);
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i) trailer[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t at = 0; at < tailSize; at += kBlockSize) compress(chain, tail.data() + at);

    std::array<uint8_t, kHavalDigestSize> digest{};
    for (size_t i = 0; i < chain.size(); ++i) {
        for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(chain[i] >> (8 * b));
    }
    return digest;
}

}  // namespace zorvik
