#include "desktop/core/date_time_value.h"

#include <cmath>

namespace qvd {

QDateTime dateTimeFromDays(double days) {
    constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;
    double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

double daysFromDateTime(const QDate& date, const QTime& time) {
    constexpr double kMsPerDay = 24.0 * 60 * 60 * 1000;
    const double whole = double(QDate(1899, 12, 30).daysTo(date));
    const double fraction = double(time.msecsSinceStartOfDay()) / kMsPerDay;
    return whole < 0 ? whole - fraction : whole + fraction;
}

double daysFromDateTime(const QDateTime& value) { return daysFromDateTime(value.date(), value.time()); }

}  // namespace qvd
