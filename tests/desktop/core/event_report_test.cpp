// The report lines of events and the event table. The
// identifier's CRC8 and text forms come from the library; none of these
// needs a session.
#include "desktop/core/event_report.h"
#include "desktop/core/date_time_value.h"
#include "desktop/core/event_table.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/program_settings.h"
#include "desktop/core/settings.h"


#include <gtest/gtest.h>

namespace qvd {
namespace {

// 2026-12-13 (a Sunday) is day 46369 after 1899-12-30.
constexpr double kSunday = 46369;
constexpr double at(double day, int hour, int minute, int second) {
    return day + (hour * 3600 + minute * 60 + second) / 86400.0;
}
const double kMorning = at(kSunday, 7, 5, 9);
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// The identifier whose bus order is 02 1C B8 01 00 00 00 A2 (the CRC8 worked
// example of the 1-Wire documentation), in stored order with `crc` in byte 7.
ID8 checkpointId(std::uint8_t crc) { return ID8{{0x02, 0x00, 0x00, 0x00, 0x01, 0xB8, 0x1C, crc}}; }

TEST(DateTimeFromDays, KeepsTheWallClockToTheMillisecond) {
    const struct {
        double days;
        QDateTime expected;
    } cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)},
        {kMorning, QDateTime(QDate(2026, 12, 13), QTime(7, 5, 9), Qt::UTC)},
        // A hair before midnight rounds to the next day, not to 24:00.
        {kSunday + 0.9999999999, QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC)},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)},
    };
    for (const auto& c : cases) EXPECT_EQ(dateTimeFromDays(c.days), c.expected) << c.days;
}

TEST(ReportLine, OneLinePerEventType) {
    MTCommunication comm;
    const QString morning = QStringLiteral("Sunday 13 December 2026   07:05:09");
    struct Case {
        std::uint8_t type;
        std::int32_t info;
        QString expected;
    };
    const Case cases[] = {
        {2, 0, "DOWNLOAD INTO PC: " + morning},
        {1, 0, "DOWNLOAD INTO TRANSFER CHIP:   " + morning + "   74565"},
        {7, 1234, "KEYPAD: 1234 " + morning},
        {8, 0, "TIME CHANGE: new:Sunday 13 December 2026   22:30:00; old:" + morning},
        {9, 0x1F, "TEMPERATURE INFO 1F " + morning},
        {100, 0, "TAMPERLITE 00 " + morning},
        {101, 5, "CRASH SMALL 05 " + morning},
        {102, 0xABC, "CRASH MEDIUM ABC " + morning},
        {103, 1, "CRASH BIG 01 " + morning},
        {104, 2, "SHORT CIRCUIT 02 " + morning},
        {105, 3, "OVERVOLTAGE 03 " + morning},
        {106, 4, "TEMPERATURE 04 " + morning},
        {107, -1, "MICROWAVE FFFFFFFF " + morning},
        {10, 0, "?: " + morning},
        {99, 0, "?: " + morning},
        {0, 0, "CHIP: " + morning + "   02-00000001B81C*A2"},
    };
    for (const Case& c : cases) {
        rEvent event{};
        event.EventType = c.type;
        event.Info = c.info;
        event.NUV_ID = 74565;
        event.DateTime = kMorning;
        event.DateTime2 = at(kSunday, 22, 30, 0);
        event.ID = checkpointId(0xA2);
        EXPECT_EQ(reportLine(event, kUs, comm), c.expected) << int(c.type);
    }
}

TEST(ReportLine, ACheckpointGetsItsCrcInTheRecordAndTheTable) {
    MTCommunication comm;
    const struct {
        std::uint8_t type;
        double time;
        const char* expected;
    } cases[] = {
        {0, kMorning, "CHIP: Sunday 13 December 2026   07:05:09   02-00000001B81C*A2"},
        // A touch without a valid date keeps the time 0.0.
        {254, 0, "CHIP: Saturday 30 December 1899   00:00:00   02-00000001B81C*A2"},
    };
    for (const auto& c : cases) {
        rEvent event{};
        event.EventType = c.type;
        event.DateTime = c.time;
        event.ID = checkpointId(0x00);
        completeCheckpointId(event, comm);
        EXPECT_EQ(event.ID.bytes[7], 0xA2) << int(c.type);
        EXPECT_EQ(reportLine(event, kUs, comm), QLatin1String(c.expected)) << int(c.type);
        EXPECT_EQ(EventTable::rowOf(event, comm).ID, "0200000001B81CA2") << int(c.type);
    }
    // Other events keep whatever byte 7 holds.
    rEvent alarm{};
    alarm.EventType = 101;
    alarm.ID = checkpointId(0x00);
    completeCheckpointId(alarm, comm);
    EXPECT_EQ(alarm.ID.bytes[7], 0x00);
}

// One ReportTimes serves a whole download: the date's words follow each
// event, the clock keeps its two digits and colons whatever its values.
TEST(ReportLine, TimesOfEventsInARowEachShowTheirOwnDate) {
    ReportTimes times(kUs);
    const struct {
        double days;
        const char* expected;
    } events[] = {
        {at(kSunday, 7, 7, 7), "Sunday 13 December 2026   07:07:07"},
        {at(kSunday, 0, 0, 0), "Sunday 13 December 2026   00:00:00"},
        {at(kSunday + 1, 23, 59, 59), "Monday 14 December 2026   23:59:59"},
        {at(kSunday, 10, 11, 12), "Sunday 13 December 2026   10:11:12"},
        {-1.25, "Friday 29 December 1899   06:00:00"},
    };
    for (const auto& e : events) EXPECT_EQ(times.text(e.days), QLatin1String(e.expected)) << e.days;
}

// The settings' formats, over events in a row: a date is kept while the
// events share it, but never when its format also writes the time.
TEST(ReportLine, SettingsFormatsGiveEachEventItsOwnDateAndTime) {
    const double events[] = {at(kSunday, 7, 7, 7), at(kSunday, 7, 8, 9), at(kSunday + 1, 0, 0, 1),
                             at(kSunday + 1, 23, 59, 59), at(kSunday, 10, 11, 12)};
    const struct {
        const char* dateFormat;
        const char* timeFormat;
        const char* expected[5];
    } cases[] = {
        {"dd.mm.yyyy",
         "hh:nn:ss",
         {"13.12.2026   07:07:07", "13.12.2026   07:08:09", "14.12.2026   00:00:01", "14.12.2026   23:59:59",
          "13.12.2026   10:11:12"}},
        {"ddd d \"h\"",
         "h",
         {"Sun 13 h   7", "Sun 13 h   7", "Mon 14 h   0", "Mon 14 h   23", "Sun 13 h   10"}},
        {"yyyy hh:nn",
         "ss",
         {"2026 07:07   07", "2026 07:08   09", "2026 00:00   01", "2026 23:59   59", "2026 10:11   12"}},
        {"c", "", {"12/13/26 07:07:07   ", "12/13/26 07:08:09   ", "12/14/26 00:00:01   ", "12/14/26 23:59:59   ",
                   "12/13/26 10:11:12   "}},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.language = QStringLiteral("en");
        settings.dateFormat = QString::fromLatin1(c.dateFormat);
        settings.timeFormat = QString::fromLatin1(c.timeFormat);
        const ReportTime time = settingsReportTime(settings);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(time(events[i]), QLatin1String(c.expected[i])) << c.dateFormat << " " << i;
    }
}

TEST(ReportLine, DayAndMonthNamesComeFromTheLocale) {
    EXPECT_EQ(reportTime(kMorning, QLocale(QLocale::German, QLocale::Germany)),
              QString::fromUtf8("Sonntag 13 Dezember 2026   07:05:09"));
}

}  // namespace
}  // namespace qvd
