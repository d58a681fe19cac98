#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

#include "desktop/core/time_field_texts.h"

namespace qvd {

// The date-time cells of one CSV file: the locale's short date, a blank and
// its long time without the time zone; the time is left out at midnight.
// The time format is derived once, and the text of a date is kept while the
// cells that follow share it, as the events of a download mostly do.
class CsvDateTimes {
public:
    explicit CsvDateTimes(const QLocale& locale);

    // The locale's text, asked for this value.
    QString text(const QDateTime& value);
    // The same text in UTF-8, appended: the time put together from its
    // fields' texts where the format allows it.
    void appendUtf8(QByteArray& out, const QDateTime& value);

private:
    const QString& dateText(const QDate& date);

    QLocale locale_;
    QString timeFormat_;
    std::optional<TimeFieldTexts> timeFields_;  // made for the first time appended
    QDate date_;
    QString dateText_;
};

}  // namespace qvd
