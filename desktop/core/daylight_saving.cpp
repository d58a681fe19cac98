#include "desktop/core/daylight_saving.h"

#include "desktop/core/date_time_value.h"

#include <QDate>
#include <QLoggingCategory>
#include <QTime>

#include <optional>

namespace qvd {
namespace {

Q_LOGGING_CATEGORY(lcDaylight, "qvd.daylight")

constexpr double kOneHour = 1.0 / 24.0;

// The moment an entry "dd.mm" of the given year names, at that hour.
std::optional<double> bound(const QString& dayMonth, int year, int hour) {
    bool dayOk = false;
    bool monthOk = false;
    const int day = dayMonth.mid(0, 2).toInt(&dayOk);
    const int month = dayMonth.mid(3, 2).toInt(&monthOk);
    const QDate date(year, month, day);
    if (!dayOk || !monthOk || !date.isValid()) {
        qCWarning(lcDaylight) << "The summer-time entry" << dayMonth << "of" << year << "is no day and month; skipped.";
        return std::nullopt;
    }
    return daysFromDateTime(date, QTime(hour, 0));
}

void shift(double& t, const DaylightTable& table, int boundHour, double by) {
    if (table.use == 0) return;
    for (std::size_t i = 0; i < table.periods.size(); ++i) {
        const int year = kDaylightFirstYear + int(i);
        const std::optional<double> start = bound(table.periods[i].start, year, boundHour);
        if (!start || *start > t) continue;
        const std::optional<double> end = bound(table.periods[i].end, year, boundHour);
        if (end && *end >= t) t += by;
    }
}

}  // namespace

DaylightTable daylightTable(const Settings& settings) { return {settings.daylightUse, settings.daylight}; }

void DaylightToStandard(double& t, const DaylightTable& table) { shift(t, table, 3, -kOneHour); }

void StandardToDaylight(double& t, const DaylightTable& table) { shift(t, table, 2, kOneHour); }

}  // namespace qvd
