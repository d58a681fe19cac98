#include "desktop/core/password_scrambling.h"

namespace qvd {
namespace {

// k(i) for 1-based i: the code of the user name's character i mod L
// (1-based), 0 when i mod L is 0.
quint16 keyAt(const QString& userName, qsizetype i) {
    const QString name = userName.isEmpty() ? QStringLiteral(" ") : userName;
    const qsizetype index = i % name.size();
    return index == 0 ? 0 : name.at(index - 1).unicode();
}

}  // namespace

QString ScramblePassword(const QByteArray& password, const QString& userName) {
    QString stored;
    stored.reserve(password.size() * 2);
    for (qsizetype i = 1; i <= password.size(); ++i) {
        const quint32 k = keyAt(userName, i);
        const quint32 h = k ^ quint8(password[i - 1]);
        stored += QChar(char16_t((0x80 + ((h & 7) << 4) + (k & 15)) & 0xFF));
        stored += QChar(char16_t((0x80 + ((h >> 3) << 2) + (k & 3)) & 0xFF));
    }
    return stored;
}

QByteArray UnscramblePassword(const QString& stored, const QString& userName) {
    const QByteArray d = stored.toLatin1();
    QByteArray password;
    for (qsizetype i = 1; i <= d.size() / 2; ++i) {
        const quint32 d1 = quint8(d[2 * i - 2]);
        const quint32 d2 = quint8(d[2 * i - 1]);
        const quint32 h = ((d1 >> 4) - 8 + ((d2 >> 2) & 0x1F) * 8) & 0xFF;
        password += char(h ^ (keyAt(userName, i) & 0xFF));
    }
    return password;
}

}  // namespace qvd
