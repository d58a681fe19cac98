#pragma once

#include "zorvik.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <functional>

namespace qvd {

class MTCommunication;

// The event types a report line names.
enum EventKind : std::uint8_t {
    kEventCheckpoint = 0,
    kEventReaderHeader = 1,
    kEventDownload = 2,
    kEventKeypad = 7,
    kEventClockChange = 8,
    kEventTemperatureInfo = 9,
    kEventDataChip = 10,
    kEventOneByteRecord = 99,  // the reader's one-byte record, without a time
    kEventCheckpointNoDate = 254,
};

// A date-time of the report: full day name, day, full month name, year, three
// blanks, 24-hour time with seconds; the names in the locale's language.
QString reportTime(double days, const QLocale& locale);

// The report times of many events in one language: the words of a date are
// kept while the events that follow share it.
class ReportTimes {
public:
    explicit ReportTimes(const QLocale& locale) : locale_(locale) {}
    QString text(double days);

private:
    QLocale locale_;
    QDate date_;
    QString dateText_;
};

// How a report line writes a date-time (a library date-time, in days).
using ReportTime = std::function<QString(double days)>;

// reportTime with the locale's names.
ReportTime localeReportTime(const QLocale& locale);

// A checkpoint touch (types 0 and 254) gets the CRC8 of its identifier in
// byte 7, so that its wide text form is a whole identifier. Other events are
// left as they are.
void completeCheckpointId(rEvent& event, MTCommunication& comm);

// The report line of one event, as completeCheckpointId left it. The line
// texts are the same in every language.
QString reportLine(const rEvent& event, const QLocale& locale, MTCommunication& comm);
// The same with the date-times written by `time`.
QString reportLine(const rEvent& event, const ReportTime& time, MTCommunication& comm);

}  // namespace qvd
