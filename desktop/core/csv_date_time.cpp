#include "desktop/core/csv_date_time.h"

#include <QRegularExpression>

namespace qvd {
namespace {

// The locale's long time format without its time-zone field: the file
// carries wall-clock times.
QString longTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

}  // namespace

CsvDateTimes::CsvDateTimes(const QLocale& locale) : locale_(locale), timeFormat_(longTimeFormat(locale)) {}

const QString& CsvDateTimes::dateText(const QDate& date) {
    if (date != date_ || dateText_.isNull()) {
        date_ = date;
        dateText_ = locale_.toString(date, QLocale::ShortFormat);
    }
    return dateText_;
}

QString CsvDateTimes::text(const QDateTime& value) {
    const QString& date = dateText(value.date());
    if (value.time() == QTime(0, 0)) return date;
    return date + u' ' + locale_.toString(value.time(), timeFormat_);
}

void CsvDateTimes::appendUtf8(QByteArray& out, const QDateTime& value) {
    out += dateText(value.date()).toUtf8();
    if (value.time() == QTime(0, 0)) return;
    out += ' ';
    if (!timeFields_) timeFields_.emplace(locale_, timeFormat_);
    if (timeFields_->ok())
        timeFields_->appendUtf8(out, value.time());
    else
        out += locale_.toString(value.time(), timeFormat_).toUtf8();
}

}  // namespace qvd
