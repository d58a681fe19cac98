#include "foundation/haval.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/id8.h"

namespace zorvik {
namespace {

std::string hexOf(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t byte : bytes) appendHex(text, byte);
    return text;
}

struct HavalCase {
    std::string_view message;
    std::string_view digest;
};

// Published HAVAL-256/5 digests. The 183-character message fills one block
// and runs into a second, so the length trailer lands after whole blocks.
const HavalCase kCases[] = {
    {"", "BE417BB4DD5CFB76C7126F4F8EEB1553A449039307B1A3CD451DBFDC0FBBE330"},
    {"abc", "976CD6254C337969E5913B158392A2921AF16FCA51F5601D486E0A9DE01156E7"},
    {"The quick brown fox jumps over the lazy dog",
     "B89C551CDFE2E06DBD4CEA2BE1BC7D557416C58EBB4D07CBC94E49F710C55BE4"},
    {"The quick brown fox jumps over the lazy cog",
     "60983BB8C8F49AD3BEA29899B78CD741F4C96E911BBC272E5550A4F195A4077E"},
    {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ0123456789"
     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ0123456789"
     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ0123456789",
     "F93421623F852AC877584D1E4BBA5D9345A95F81BFD277FE36DFEED1815F83D5"},
};

TEST(Haval256Pass5, MatchesPublishedDigests) {
    for (const HavalCase& c : kCases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
        EXPECT_EQ(hexOf(haval256Pass5({bytes, c.message.size()})), c.digest) << '"' << c.message << '"';
    }
}

}  // namespace
}  // namespace zorvik
