/*
 * Checks the daylight-saving conversions, the day-number form of date-times and the settings' date
 * format letters. Times are built as day numbers with at, shifted in place against a DaylightTable
 * and compared as text with shown, so a failure prints readable dates down to the millisecond.
 */
#include "desktop/core/daylight_saving.h"

#include "desktop/core/date_time_format.h"
#include "desktop/core/date_time_value.h"

#include <gtest/gtest.h>

#include <array>

namespace qvd {
namespace {

// Seconds and milliseconds stay zero here; SettingsTableAndSecondsAreKept builds its value
// directly so that it can carry them.
double at(int year, int month, int day, int hour, int minute) {
    return daysFromDateTime(QDate(year, month, day), QTime(hour, minute));
}

QString shown(double days) { return dateTimeFromDays(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// The first field switches the table on; UseZeroSwitchesBothOff shows that 0 turns both
// conversions into no-ops.
const DaylightTable kDefaults{1, defaultDaylightTable()};

struct Case {
    const char* what;
    double given;
    double made;  // what the conversion makes of it
};

template <std::size_t N>
void expectConversions(const Case (&cases)[N], void (*convert)(double&, const DaylightTable&)) {
    for (const Case& c : cases) {
        double t = c.given;
        convert(t, kDefaults);
        EXPECT_EQ(shown(t), shown(c.made)) << c.what;
    }
}

// The default table spans 2001 to 2015, so 2000 and 2016 stay unchanged. Inside it, a summer time,
// the 03:00 start and the 03:00 end each lose one hour, while a minute outside either bound keeps
// its value.
TEST(DaylightSaving, ShiftsLocalSummerTimeByTheTableIncludingBothBounds) {
    const Case cases[] = {
        {"summer day", at(2010, 7, 15, 14, 30), at(2010, 7, 15, 13, 30)},
        // 2010 runs from 29.03 to 31.10, both at 03:00.
        {"start bound", at(2010, 3, 29, 3, 0), at(2010, 3, 29, 2, 0)},
        {"before the start", at(2010, 3, 29, 2, 59), at(2010, 3, 29, 2, 59)},
        {"end bound", at(2010, 10, 31, 3, 0), at(2010, 10, 31, 2, 0)},
        {"after the end", at(2010, 10, 31, 3, 1), at(2010, 10, 31, 3, 1)},
        {"first year", at(2001, 6, 1, 12, 0), at(2001, 6, 1, 11, 0)},
        {"last year", at(2015, 10, 25, 3, 0), at(2015, 10, 25, 2, 0)},
        {"before the table", at(2000, 7, 1, 12, 0), at(2000, 7, 1, 12, 0)},
        {"after the table", at(2016, 7, 1, 12, 0), at(2016, 7, 1, 12, 0)},
        {"winter", at(2012, 1, 10, 8, 0), at(2012, 1, 10, 8, 0)},
    };
    expectConversions(cases, DaylightToStandard);
}

// The reverse shift uses 02:00 bounds, the standard-time readings of 03:00 summer time, so 02:00
// on 29.03.2010 becomes 03:00 and 01:59 stays as it is.
TEST(DaylightSaving, StandardToDaylightUsesTwoOClockBounds) {
    const Case cases[] = {
        {"summer day", at(2010, 7, 15, 13, 30), at(2010, 7, 15, 14, 30)},
        {"start bound", at(2010, 3, 29, 2, 0), at(2010, 3, 29, 3, 0)},
        {"before the start", at(2010, 3, 29, 1, 59), at(2010, 3, 29, 1, 59)},
        {"end bound", at(2010, 10, 31, 2, 0), at(2010, 10, 31, 3, 0)},
        {"after the end", at(2010, 10, 31, 2, 1), at(2010, 10, 31, 2, 1)},
        {"after the table", at(2020, 7, 1, 12, 0), at(2020, 7, 1, 12, 0)},
    };
    expectConversions(cases, StandardToDaylight);
}

TEST(DaylightSaving, UseZeroSwitchesBothOff) {
    const DaylightTable off{0, defaultDaylightTable()};
    double t = at(2010, 7, 15, 14, 30);
    DaylightToStandard(t, off);
    StandardToDaylight(t, off);
    EXPECT_EQ(shown(t), shown(at(2010, 7, 15, 14, 30)));
}

// Entries are day.month texts. Narrowing 2010 to 01.07–02.07 shifts noon on 1 July to 11:00 with
// its 42.250 seconds intact, while 15 July now falls outside the period and stays at 14:30.
TEST(DaylightSaving, SettingsTableAndSecondsAreKept) {
    Settings settings;
    settings.daylightUse = 1;
    settings.daylight = defaultDaylightTable();
    settings.daylight[9] = {QStringLiteral("01.07"), QStringLiteral("02.07")};  // 2010
    double t = daysFromDateTime(QDate(2010, 7, 1), QTime(12, 0, 42, 250));
    DaylightToStandard(t, daylightTable(settings));
    EXPECT_EQ(shown(t), QStringLiteral("2010-07-01 11:00:42.250"));
    t = at(2010, 7, 15, 14, 30);
    DaylightToStandard(t, daylightTable(settings));
    EXPECT_EQ(shown(t), shown(at(2010, 7, 15, 14, 30)));
}

// A text that is no day.month, or a day the month lacks such as 31.02, leaves only its own year
// unshifted; 2012 in the same table still loses its hour.
TEST(DaylightSaving, AnEntryThatIsNoDateSkipsItsYearOnly) {
    std::array<DaylightPeriod, kDaylightYears> table = defaultDaylightTable();
    table[9] = {QStringLiteral("3x.03"), QStringLiteral("31.10")};   // 2010
    table[10] = {QStringLiteral("27.03"), QStringLiteral("31.02")};  // 2011
    const DaylightTable broken{1, table};
    for (const double value : {at(2010, 7, 15, 14, 30), at(2011, 7, 15, 14, 30)}) {
        double t = value;
        DaylightToStandard(t, broken);
        EXPECT_EQ(shown(t), shown(value));
    }
    double t = at(2012, 7, 15, 14, 30);
    DaylightToStandard(t, broken);
    EXPECT_EQ(shown(t), shown(at(2012, 7, 15, 13, 30)));
}

TEST(DateTimeValue, DaysRoundTripIncludingDaysBeforeTheEpoch) {
    for (const QDateTime& value :
         {QDateTime(QDate(2010, 7, 15), QTime(14, 30, 5, 120), Qt::UTC),
          QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)})
        EXPECT_EQ(dateTimeFromDays(daysFromDateTime(value)), value) << value.toString().toStdString();
    // The whole part counts days from 30.12.1899 and the fraction is the time of day, even below
    // zero. So 06:00 on 29.12.1899 is day -1 with fraction .25, giving -1.25 rather than -0.75.
    EXPECT_DOUBLE_EQ(daysFromDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25);
}

// In these formats m means month except right after an hour field, where it means minutes; n means
// minutes. Letters work in either case, and text in single or double quotes is copied as it
// stands.
TEST(DateTimeFormat, SettingsFormatsAndTheirLetters) {
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime value(QDate(2010, 7, 15), QTime(9, 5, 7, 45));
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"dddd dd. mmmmm yyyy hh\":\"mm\":\"ss", "Thursday 15. July 2010 09:05:07"},
        {"d.m.yy h:n:s", "15.7.10 9:5:7"},
        {"ddd mmm", "Thu Jul"},
        {"hh:mm", "09:05"},
        {"'at' HH:NN.zzz", "at 09:05.045"},
        {"dd/mm/yyyy", "15/07/2010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateTimeText(QString::fromLatin1(c.format), value, english), QString::fromLatin1(c.text))
            << c.format;
}

}  // namespace
}  // namespace qvd
