#include "desktop/core/password_scrambling.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

QString stored(std::initializer_list<int> codes) {
    QString text;
    for (int code : codes) text += QChar(char16_t(code));
    return text;
}

TEST(PasswordScrambling, KeysByPositionModuloTheUserName) {
    struct Case {
        const char* user;
        QString expected;
    };
    const Case cases[] = {
        // "ab": positions 1 and 3 keyed by 'a', position 2 by 0.
        {"ab", stored({0x91, 0x8D, 0x90, 0xBC, 0xB1, 0x8D})},
        // Empty counts as one blank: every key is 0, as for any one character.
        {"", stored({0x80, 0xBC, 0x90, 0xBC, 0xA0, 0xBC})},
        {"a", stored({0x80, 0xBC, 0x90, 0xBC, 0xA0, 0xBC})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScramblePassword("xyz", c.user), c.expected) << c.user;
        EXPECT_EQ(UnscramblePassword(c.expected, c.user), QByteArray("xyz")) << c.user;
    }
}

TEST(PasswordScrambling, RoundTripsEveryByteAndIgnoresAnOddLastCharacter) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += char(b);
    for (const QString& user : {QStringLiteral("operator"), QStringLiteral("Žofie"), QString()}) {
        const QString text = ScramblePassword(all, user);
        EXPECT_EQ(UnscramblePassword(text, user), all);
        EXPECT_EQ(UnscramblePassword(text + QChar(0x85), user), all);
    }
    EXPECT_EQ(UnscramblePassword(stored({0x91, 0x8D, 0x90}), "ab"), QByteArray("x"));
}

}  // namespace
}  // namespace qvd
