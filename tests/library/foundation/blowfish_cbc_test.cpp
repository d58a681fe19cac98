#include "foundation/blowfish_cbc.h"

#include <gtest/gtest.h>
#include <nettle/blowfish.h>

#include <cstdint>
#include <vector>

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kKey = [] {
    Bytes key(32);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA5 ^ (i * 29));
    return key;
}();
const BlowfishBlock kIv{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

Bytes pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

BlowfishBlock encryptBlock(const BlowfishBlock& block) {
    blowfish_ctx context{};
    blowfish_set_key(&context, kKey.size(), kKey.data());
    BlowfishBlock out{};
    blowfish_encrypt(&context, out.size(), out.data(), block.data());
    return out;
}

// One block under a zero vector is plain Blowfish: rows of the published
// table of Blowfish test vectors (key, plaintext, ciphertext), big-endian
// halves as the algorithm defines them.
TEST(BlowfishCbc, OneBlockMatchesPublishedVectors) {
    struct Case {
        Bytes key;
        Bytes plain;
        Bytes cipher;
    };
    const Case cases[] = {
        {Bytes(8, 0x00), Bytes(8, 0x00), {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
        {Bytes(8, 0xFF), Bytes(8, 0xFF), {0x51, 0x86, 0x6F, 0xD5, 0xB8, 0x5E, 0xCB, 0x8A}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blowfishCbcEncrypt(c.key, BlowfishBlock{}, c.plain), c.cipher);
        EXPECT_EQ(blowfishCbcDecrypt(c.key, BlowfishBlock{}, c.cipher), c.plain);
    }
}

TEST(BlowfishCbc, DecryptionUndoesEncryptionForWholeAndShortFinalBlocks) {
    for (size_t size : {0, 5, 8, 13, 16, 54}) {
        const Bytes plain = pattern(size);
        const Bytes cipher = blowfishCbcEncrypt(kKey, kIv, plain);
        ASSERT_EQ(cipher.size(), size);
        if (size > 0) {
            EXPECT_NE(cipher, plain) << size;
        }
        EXPECT_EQ(blowfishCbcDecrypt(kKey, kIv, cipher), plain) << size;
    }
}

// 13 bytes: one chained block, then five bytes XOR'ed with the encryption of
// that ciphertext block; 5 bytes: XOR'ed with the encryption of the vector.
TEST(BlowfishCbc, ShortFinalBlockIsXoredWithEncryptedChainingValue) {
    const Bytes plain = pattern(13);
    BlowfishBlock first{};
    for (size_t i = 0; i < 8; ++i) first[i] = plain[i] ^ kIv[i];
    const BlowfishBlock firstCipher = encryptBlock(first);
    const BlowfishBlock stream = encryptBlock(firstCipher);
    Bytes expected(firstCipher.begin(), firstCipher.end());
    for (size_t i = 8; i < 13; ++i) expected.push_back(plain[i] ^ stream[i - 8]);
    EXPECT_EQ(blowfishCbcEncrypt(kKey, kIv, plain), expected);
    EXPECT_EQ(blowfishCbcDecrypt(kKey, kIv, expected), plain);

    const Bytes shortPlain = pattern(5);
    const BlowfishBlock ivStream = encryptBlock(kIv);
    Bytes shortExpected;
    for (size_t i = 0; i < 5; ++i) shortExpected.push_back(shortPlain[i] ^ ivStream[i]);
    EXPECT_EQ(blowfishCbcEncrypt(kKey, kIv, shortPlain), shortExpected);
}

}  // namespace
}  // namespace zorvik
