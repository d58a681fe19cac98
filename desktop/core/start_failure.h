#pragma once

#include <QString>
#include <QStringList>

namespace qvd {

// What the library's log line of a failed start tells a user: the cause with
// what to do about it, when the system's reason in the line is one of the
// known ones (no right to the serial port or to the USB adapter, a device
// held by another program, no such device), then that reason as the system
// worded it. An unknown reason, or a line that gives none, is shown alone as
// it is; an empty line gives nothing. The cause is translated.
QStringList startFailureExplanation(const QString& logLine);

}  // namespace qvd
