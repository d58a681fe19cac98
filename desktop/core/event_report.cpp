#include "desktop/core/event_report.h"

#include "desktop/core/date_time_value.h"
#include "desktop/core/mt_communication.h"

#include <QDateTime>
#include <QStringBuilder>

#include <memory>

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

// hh:mm:ss, each with two digits.
void appendClock(QString& text, const QTime& time) {
    const int parts[] = {time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += u':';
        text += QChar(u'0' + parts[i] / 10);
        text += QChar(u'0' + parts[i] % 10);
    }
}

}  // namespace

QString ReportTimes::text(double days) {
    const QDateTime value = dateTimeFromDays(days);
    const QDate date = value.date();
    if (date != date_ || dateText_.isNull()) {
        date_ = date;
        dateText_ = locale_.dayName(date.dayOfWeek(), QLocale::LongFormat) + u' ' + QString::number(date.day()) +
                    u' ' + locale_.monthName(date.month(), QLocale::LongFormat) + u' ' + QString::number(date.year()) +
                    QStringLiteral("   ");
    }
    QString text = dateText_;
    appendClock(text, value.time());
    return text;
}

QString reportTime(double days, const QLocale& locale) { return ReportTimes(locale).text(days); }

ReportTime localeReportTime(const QLocale& locale) {
    // One cache of date words for all the lines written with it.
    auto times = std::make_shared<ReportTimes>(locale);
    return [times](double days) { return times->text(days); };
}

void completeCheckpointId(rEvent& event, MTCommunication& comm) {
    if (isCheckpoint(event)) event.ID.bytes[7] = comm.CalcCRC8(event.ID);
}

QString reportLine(const rEvent& event, const QLocale& locale, MTCommunication& comm) {
    return reportLine(event, localeReportTime(locale), comm);
}

// Each line is made in one allocation of its own length (operator%): a
// download's report keeps thousands of them.
QString reportLine(const rEvent& event, const ReportTime& timeOf, MTCommunication& comm) {
    const QString time = timeOf(event.DateTime);
    if (isCheckpoint(event)) return QLatin1String("CHIP: ") % time % QLatin1String("   ") % comm.ID8ToStrWide(event.ID);
    if (const char* caption = alarmCaption(event.EventType))
        return QLatin1String(caption) % hex(event.Info) % u' ' % time;
    switch (event.EventType) {
        case kEventReaderHeader:
            return QLatin1String("DOWNLOAD INTO TRANSFER CHIP:   ") % time % QLatin1String("   ") %
                   QString::number(event.NUV_ID);
        case kEventDownload:
            return QLatin1String("DOWNLOAD INTO PC: ") % time;
        case kEventKeypad:
            return QLatin1String("KEYPAD: ") % QString::number(event.Info) % u' ' % time;
        case kEventClockChange:
            return QLatin1String("TIME CHANGE: new:") % timeOf(event.DateTime2) % QLatin1String("; old:") % time;
        default:
            return QLatin1String("?: ") % time;
    }
}

}  // namespace qvd
