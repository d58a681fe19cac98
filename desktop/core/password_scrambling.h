#pragma once

#include <QByteArray>
#include <QString>

namespace qvd {

// The mail password as stored in the settings file: every 8-bit character of
// the password becomes two characters from 0x80 up, keyed by the user name
// (an empty user name counts as one blank). This hides the password from a
// glance; it is no protection, which is why the file is private to the user.
// The stored text maps each 8-bit character to the QChar of the same code.
QString ScramblePassword(const QByteArray& password, const QString& userName);
QByteArray UnscramblePassword(const QString& stored, const QString& userName);

}  // namespace qvd
