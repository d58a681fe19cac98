#pragma once

#include <QDateTime>

namespace qvd {

// The library's date-times count days since 1899-12-30, the fraction being
// the time of day (a negative value counts days back, its fraction still
// forward into the day). The result is the wall-clock time as recorded, kept
// in UTC so that no time falls into a daylight-saving gap; rounded to the
// millisecond.
QDateTime dateTimeFromDays(double days);

// The other way: the wall-clock date and time as days since 1899-12-30 (the
// time zone plays no part).
double daysFromDateTime(const QDate& date, const QTime& time);
double daysFromDateTime(const QDateTime& value);

}  // namespace qvd
