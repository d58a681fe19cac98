#include "desktop/core/start_failure.h"

#include "desktop/core/translation_table.h"

#include <QRegularExpression>

#include <array>

namespace qvd {
namespace {

struct KnownCause {
    QString cause;
    // Texts of the system, libftdi and libusb that name the cause; the first
    // cause one of whose texts the reason holds is the one shown.
    QStringList texts;
};

const std::array<KnownCause, 5>& knownCauses() {
    static const std::array<KnownCause, 5> causes{{
        // libusb's LIBUSB_ERROR_ACCESS, and libftdi's text for a kernel
        // driver it had no right to detach.
        {QStringLiteral("the USB adapter is not accessible — install the udev rule"),
         {QStringLiteral("Access denied (insufficient permissions)"),
          QStringLiteral("inappropriate permissions on device")}},
        // EBUSY of the port's open or lock; libftdi's claim of an interface
        // another driver holds; libusb's LIBUSB_ERROR_BUSY.
        {QStringLiteral("the device is busy — another program holds it"),
         {QStringLiteral("Device or resource busy"), QStringLiteral("unable to claim usb device"),
          QStringLiteral("Resource busy")}},
        // EACCES and EPERM of the serial port's device node.
        {QStringLiteral("Permission denied — add the user to the group dialout"),
         {QStringLiteral("Permission denied"), QStringLiteral("Operation not permitted")}},
        // ENOENT, ENODEV and ENXIO ("No such device or address"); libusb's
        // LIBUSB_ERROR_NO_DEVICE; no bridge of the adapter's names.
        {QStringLiteral("no such device"),
         {QStringLiteral("No such file or directory"), QStringLiteral("No such device"),
          QStringLiteral("no USB adapter is open"), QStringLiteral("no device named")}},
        // libusb could not open the device and gave no reason of its own:
        // on a device that is there, that is missing access rights.
        {QStringLiteral("the USB adapter is not accessible — install the udev rule"),
         {QStringLiteral("usb_open() failed")}},
    }};
    return causes;
}

// The system's reason in a log line "label (reason): code text"; the reason
// may hold parentheses of its own. The whole line when it gives none.
QString reasonOf(const QString& logLine) {
    static const QRegularExpression withReason(QStringLiteral("^.*? \\((.*)\\): \\d+ "));
    const QRegularExpressionMatch match = withReason.match(logLine);
    return match.hasMatch() ? match.captured(1) : logLine;
}

}  // namespace

QStringList startFailureExplanation(const QString& logLine) {
    if (logLine.isEmpty()) return {};
    const QString reason = reasonOf(logLine);
    for (const KnownCause& known : knownCauses()) {
        for (const QString& text : known.texts) {
            if (reason.contains(text)) return {translateText(known.cause), reason};
        }
    }
    return {reason};
}

}  // namespace qvd
