#include "desktop/core/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace qvd {
namespace {

// ttyS, ttyUSB, ttyACM with their number; group 1 the kind, group 2 the number.
const QRegularExpression& portName() {
    static const QRegularExpression form(QStringLiteral("^(ttyS|ttyUSB|ttyACM)(\\d+)$"));
    return form;
}

// An on-board port number counts when the serial core found a UART there.
bool uartPresent(const SerialPortRoots& roots, const QString& name) {
    QFile type(roots.sysTty + u'/' + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly)) return false;
    bool number = false;
    const int value = type.readAll().trimmed().toInt(&number);
    return number && value != 0;
}

// The stable names by the device node they lead to.
QHash<QString, QString> stableNames(const QString& byId) {
    QHash<QString, QString> names;
    const QDir folder(byId);
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink()) continue;
        const QString target = link.canonicalFilePath();
        // Of two names for one port the first in name order is kept.
        if (!target.isEmpty() && !names.contains(target)) names.insert(target, link.absoluteFilePath());
    }
    return names;
}

// Kind order, then number order, then name.
bool portOrder(const SerialPortEntry& a, const SerialPortEntry& b) {
    const QString nameA = QFileInfo(a.path).fileName();
    const QString nameB = QFileInfo(b.path).fileName();
    const QRegularExpressionMatch matchA = portName().match(nameA);
    const QRegularExpressionMatch matchB = portName().match(nameB);
    if (matchA.hasMatch() != matchB.hasMatch()) return matchA.hasMatch();
    if (matchA.hasMatch() && matchA.captured(1) != matchB.captured(1)) return matchA.captured(1) < matchB.captured(1);
    if (matchA.hasMatch() && matchA.captured(2) != matchB.captured(2))
        return matchA.captured(2).toLongLong() < matchB.captured(2).toLongLong();
    return a.path < b.path;
}

}  // namespace

QList<SerialPortEntry> listSerialPorts(const SerialPortRoots& roots) {
    QHash<QString, QString> names = stableNames(roots.byId);
    QList<SerialPortEntry> ports;
    const QDir devices(roots.devices);
    for (const QString& name : devices.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = portName().match(name);
        if (!match.hasMatch()) continue;
        if (match.captured(1) == u"ttyS" && !uartPresent(roots, name)) continue;
        const QString path = QFileInfo(devices.filePath(name)).canonicalFilePath();
        if (path.isEmpty()) continue;
        ports.append({path, names.take(path)});
    }
    // A stable name for a device of another name (a bridge driver of its own).
    for (auto it = names.cbegin(); it != names.cend(); ++it) ports.append({it.key(), it.value()});
    std::sort(ports.begin(), ports.end(), portOrder);
    return ports;
}

}  // namespace qvd
