#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace qvd {

// Formats a date and time by the settings' display formats (FORMAT/Datum and
// FORMAT/Cas), which use these letters, case-insensitive:
//
//   d dd            day of the month, without and with a leading zero
//   ddd dddd        the day's short and long name
//   ddddd dddddd    the locale's short and long date
//   m mm            month number; right after an hour, minutes instead
//   mmm mmmm(m...)  the month's short and long name
//   yy yyyy         year, two and four digits
//   h hh            hour (24-hour clock), n nn minutes, s ss seconds
//   z zzz           milliseconds
//   c               the locale's short date and the time (hh:nn:ss)
//   "..." '...'     text taken as it stands
//
// Every other character is copied.
QString formatDateTimeText(const QString& format, const QDateTime& value, const QLocale& locale);

// Whether the format writes any part of the time of day (h, n, s, z or c
// outside quoted text); one that does not gives the same text all day.
bool formatUsesTimeOfDay(const QString& format);

}  // namespace qvd
