#include "foundation/short_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zorvik {
namespace {

TEST(ShortString, ReadsTheCountedCharactersOnly) {
    uint8_t s[256];
    std::memset(s, 'x', sizeof s);
    s[0] = 3;
    std::memcpy(s + 1, "COM", 3);
    EXPECT_EQ(readShortString(s), "COM");
    s[0] = 255;
    EXPECT_EQ(readShortString(s).size(), 255u);
    EXPECT_EQ(readShortString(nullptr), "");
}

TEST(ShortString, LongTextsAreCutAtACharacterBoundary) {
    struct Case {
        std::string text;
        size_t expectedLength;
    };
    const std::string ascii300(300, 'a');
    // 254 ASCII bytes, then a two-byte character that would end at byte 256.
    const std::string splitTwoByte = std::string(254, 'a') + "\xC5\x99" + "b";
    // 253 ASCII bytes, then a three-byte character that ends at byte 256.
    const std::string splitThreeByte = std::string(253, 'a') + "\xE2\x82\xAC";
    // 252 ASCII bytes, then a three-byte character that ends exactly at 255.
    const std::string fitsThreeByte = std::string(252, 'a') + "\xE2\x82\xAC" + "b";
    const Case cases[] = {
        {"jiří", 6}, {ascii300, 255}, {splitTwoByte, 254}, {splitThreeByte, 253}, {fitsThreeByte, 255},
    };
    for (const Case& c : cases) {
        uint8_t out[256];
        writeShortString(out, c.text);
        EXPECT_EQ(out[0], c.expectedLength);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1), out[0]), c.text.substr(0, c.expectedLength));
    }
}

}  // namespace
}  // namespace zorvik
