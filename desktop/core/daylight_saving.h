#pragma once

#include "desktop/core/settings.h"

#include <span>

namespace qvd {

// The settings' summer-time table: Use (0 switches the conversions off) and
// one "dd.mm" start and end per year from 2001 on.
struct DaylightTable {
    qint32 use = 0;
    std::span<const DaylightPeriod> periods;
};

DaylightTable daylightTable(const Settings& settings);

// Dates and times go to the devices in standard (winter) time and are shown
// in local summer time where it applies. Both walk the table's years in
// order, each year seeing the value as the earlier ones left it, and shift by
// one hour when the value lies between the year's start and end day (both
// included) at 03:00 for a local time, at 02:00 for a standard time. Years
// outside the table are never shifted; a year whose entry is no valid day
// and month is skipped.
void DaylightToStandard(double& t, const DaylightTable& table);
void StandardToDaylight(double& t, const DaylightTable& table);

}  // namespace qvd
