#include "desktop/core/short_string.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

TEST(LibraryText, APathFitsByItsBytesNotItsCharacters) {
    struct Case {
        QString path;
        bool fits;
    };
    const Case cases[] = {
        {QString(255, u'a'), true},  {QString(256, u'a'), false}, {QString(127, u'ř') + u'a', true},  // 254 + 1 bytes
        {QString(128, u'ř'), false},  // 128 characters, 256 bytes
        {QString(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(pathFitsLibrary(c.path), c.fits) << c.path.size();
}

TEST(LibraryText, ATextComesBackFromItsLengthByte) {
    ShortString value{};
    value.fill('x');
    const QByteArray text = QStringLiteral("/home/jiří").toUtf8();
    value[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.cbegin(), text.cend(), value.begin() + 1);
    EXPECT_EQ(fromShortString(value), QStringLiteral("/home/jiří"));
    EXPECT_EQ(fromShortString(toShortString(QStringLiteral("Žluťoučký kůň"))), QStringLiteral("Žluťoučký kůň"));
}

}  // namespace
}  // namespace qvd
