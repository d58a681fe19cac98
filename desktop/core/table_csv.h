#pragma once

#include "desktop/core/event_table.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QLocale>
#include <QString>

#include <span>

namespace qvd {

// A date-time as the CSV file holds it: the locale's short date, a blank and
// its long time (without a time zone); the time is left out at midnight.
QString csvDateTime(const QDateTime& value, const QLocale& locale);

// A text value with its control characters escaped: "%" as "%%", line feed
// as "%n", carriage return as "%c", the zero character as "%0".
QString csvEscape(const QString& text);

// The CSV file of a memory table: the file version, the table definition,
// the header and one line per row, each ending with carriage return and line
// feed, in UTF-8 without a byte-order mark. The model's columns are the
// fields in order.
QByteArray tableCsv(std::span<const TableField> fields, const QAbstractItemModel& model, const QLocale& locale);

// Writes tableCsv to the file, replacing one of that name; false when it
// cannot be written.
bool writeTableCsv(const QString& path, std::span<const TableField> fields, const QAbstractItemModel& model,
                   const QLocale& locale);

}  // namespace qvd
