#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qvd {

Q_DECLARE_LOGGING_CATEGORY(lcBinding)

// The library's short string: a length byte and up to 255 bytes of text.
inline constexpr int kShortStringMax = 255;
using ShortString = std::array<std::uint8_t, kShortStringMax + 1>;

// Texts cross the library boundary in the locale's encoding, UTF-8. A text
// longer than 255 bytes is cut before the character that does not fit
// whole, so the library never sees half of a multi-byte character.
QByteArray shortStringBytes(const QString& text);
ShortString toShortString(const QString& text);
// A short string the library wrote; a length byte is always within the
// 256-byte buffer.
QString fromShortString(const ShortString& value);

// Whether a file path reaches the library whole. A path is never cut: a cut
// path would name another file, so the binding refuses one that does not
// fit, and a dialog can check first to tell the user why.
bool pathFitsLibrary(const QString& path);
// The path as a short string, or nothing (and a warning logged) when it does
// not fit.
std::optional<ShortString> pathToShortString(const QString& path);

}  // namespace qvd
