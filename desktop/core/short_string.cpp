#include "desktop/core/short_string.h"

#include <algorithm>

namespace qvd {

Q_LOGGING_CATEGORY(lcBinding, "qvd.binding")

namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

ShortString pack(const QByteArray& bytes) {
    ShortString result{};
    result[0] = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.cbegin(), bytes.cend(), result.begin() + 1);
    return result;
}

}  // namespace

QByteArray shortStringBytes(const QString& text) {
    QByteArray bytes = text.toLocal8Bit();
    if (bytes.size() <= kShortStringMax) return bytes;
    // The byte after the cut starts a character unless it continues one;
    // then the character it belongs to goes as a whole.
    qsizetype cut = kShortStringMax;
    while (cut > 0 && isContinuationByte(bytes[cut])) --cut;
    bytes.truncate(cut);
    return bytes;
}

ShortString toShortString(const QString& text) { return pack(shortStringBytes(text)); }

QString fromShortString(const ShortString& value) {
    return QString::fromLocal8Bit(reinterpret_cast<const char*>(value.data() + 1), value[0]);
}

bool pathFitsLibrary(const QString& path) { return path.toLocal8Bit().size() <= kShortStringMax; }

std::optional<ShortString> pathToShortString(const QString& path) {
    const QByteArray bytes = path.toLocal8Bit();
    if (bytes.size() > kShortStringMax) {
        qCWarning(lcBinding).noquote() << QStringLiteral(
                                              "File path too long for the library (%1 bytes, at most %2): %3")
                                              .arg(bytes.size())
                                              .arg(kShortStringMax)
                                              .arg(path);
        return std::nullopt;
    }
    return pack(bytes);
}

}  // namespace qvd
