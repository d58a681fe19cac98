#include "desktop/core/event_report.h"

#include "desktop/core/date_time_value.h"
#include "desktop/core/mt_communication.h"

#include <QDateTime>

namespace qvd {
namespace {

bool isCheckpoint(const rEvent& event) {
    return event.EventType == kEventCheckpoint || event.EventType == kEventCheckpointNoDate;
}

// Info in upper-case hexadecimal, at least two digits; a negative value as
// its 32-bit two's complement.
QString hex(std::int32_t info) {
    return QString::number(static_cast<std::uint32_t>(info), 16).toUpper().rightJustified(2, u'0');
}

// The events whose line is a caption, Info in hexadecimal and the time.
const char* alarmCaption(std::uint8_t type) {
    switch (type) {
        case kEventTemperatureInfo:
            return "TEMPERATURE INFO ";
        case 100:
            return "TAMPERLITE ";
        case 101:
            return "CRASH SMALL ";
        case 102:
            return "CRASH MEDIUM ";
        case 103:
            return "CRASH BIG ";
        case 104:
            return "SHORT CIRCUIT ";
        case 105:
            return "OVERVOLTAGE ";
        case 106:
            return "TEMPERATURE ";
        case 107:
            return "MICROWAVE ";
        default:
            return nullptr;
    }
}

}  // namespace

QString reportTime(double days, const QLocale& locale) {
    const QDateTime value = dateTimeFromDays(days);
    const QDate date = value.date();
    return locale.dayName(date.dayOfWeek(), QLocale::LongFormat) + u' ' + QString::number(date.day()) + u' ' +
           locale.monthName(date.month(), QLocale::LongFormat) + u' ' + QString::number(date.year()) +
           QStringLiteral("   ") + value.time().toString(QStringLiteral("HH:mm:ss"));
}

ReportTime localeReportTime(const QLocale& locale) {
    return [locale](double days) { return reportTime(days, locale); };
}

void completeCheckpointId(rEvent& event, MTCommunication& comm) {
    if (isCheckpoint(event)) event.ID.bytes[7] = comm.CalcCRC8(event.ID);
}

QString reportLine(const rEvent& event, const QLocale& locale, MTCommunication& comm) {
    return reportLine(event, localeReportTime(locale), comm);
}

QString reportLine(const rEvent& event, const ReportTime& timeOf, MTCommunication& comm) {
    const QString time = timeOf(event.DateTime);
    if (isCheckpoint(event))
        return QStringLiteral("CHIP: ") + time + QStringLiteral("   ") + comm.ID8ToStrWide(event.ID);
    if (const char* caption = alarmCaption(event.EventType))
        return QLatin1String(caption) + hex(event.Info) + u' ' + time;
    switch (event.EventType) {
        case kEventReaderHeader:
            return QStringLiteral("DOWNLOAD INTO TRANSFER CHIP:   ") + time + QStringLiteral("   ") +
                   QString::number(event.NUV_ID);
        case kEventDownload:
            return QStringLiteral("DOWNLOAD INTO PC: ") + time;
        case kEventKeypad:
            return QStringLiteral("KEYPAD: ") + QString::number(event.Info) + u' ' + time;
        case kEventClockChange:
            return QStringLiteral("TIME CHANGE: new:") + timeOf(event.DateTime2) +
                   QStringLiteral("; old:") + time;
        default:
            return QStringLiteral("?: ") + time;
    }
}

}  // namespace qvd
