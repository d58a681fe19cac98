/*
 * Checks demoRounds, which builds one night of reader rounds from an evening and a seed. The
 * stream that encodeStream makes of those rounds must repeat for the same seed and day, stay under
 * 5 KiB and fit a DS1996 transfer image. The rounds must also hold what each of the three readers
 * is expected to show. touchesOf and civil unwrap values through EXPECT checks, so a bad entry
 * fails the test while the loops go on with a default.
 */
#include "scenario/demo_rounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/date_time.h"
#include "scenario/info_page.h"
#include "simulator/scenario/date_values.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Date-time values count days, so one second is 1/86400 of a day. The tests rely on the same scale
// when they use evening + 1.0 for midnight and 22.0 / 24.0 for 22:00.
constexpr double kSecond = 1.0 / 86400.0;

std::vector<Touch> touchesOf(const ReaderRound& round) {
    std::vector<Touch> touches;
    for (const RoundEntry& e : round.entries) {
        // get_if yields nullptr for any entry that is not a Touch; such an entry fails the test
        // and is left out of the result.
        const Touch* t = std::get_if<Touch>(&e);
        EXPECT_NE(t, nullptr) << "the demo records touches only";
        if (t) touches.push_back(*t);
    }
    return touches;
}

zorvik::CivilDateTime civil(double value) {
    const std::optional<zorvik::CivilDateTime> c = zorvik::decodeDateTime(value);
    EXPECT_TRUE(c.has_value());
    // On a refused value the failure is recorded and a default-constructed value is returned, so
    // the comparisons that follow still run.
    return c.value_or(zorvik::CivilDateTime{});
}

TEST(DemoRounds, SameSeedGivesSameBytes) {
    const double evening = dateTime(2025, 11, 14);
    const Bytes night = encodeStream(demoRounds(evening, 7));
    EXPECT_EQ(encodeStream(demoRounds(evening, 7)), night);
    EXPECT_EQ(encodeStream(demoRounds(evening + 0.75, 7)), night);  // the time of day is ignored
    EXPECT_NE(encodeStream(demoRounds(evening, 8)), night);
    // Moving to the next day does change the bytes, so the day part of the evening is used.
    EXPECT_NE(encodeStream(demoRounds(evening + 1.0, 7)), night);
}

TEST(DemoRounds, StreamStaysWellWithinChipAndDecodeLimit) {
    const double evening = dateTime(2025, 11, 14);
    for (uint64_t seed = 0; seed < 100; ++seed) {
        const Bytes stream = encodeStream(demoRounds(evening, seed));
        // Each of the hundred seeds must encode to fewer than 5120 bytes.
        EXPECT_LT(stream.size(), 5u * 1024) << seed;
        // Building the DS1996 image also checks that the stream fits that chip, since an oversized
        // stream throws length_error.
        EXPECT_NO_THROW(transferChipImage(kFamilyDs1996, stream)) << seed;
    }
}

TEST(DemoRounds, RefusesEveningsOutsideTheDateRange) {
    // A NaN and two dateTime values that the generator must refuse with invalid_argument.
    for (double evening : {std::numeric_limits<double>::quiet_NaN(), dateTime(1899, 12, 29, 12, 0, 0),
                           dateTime(9999, 12, 31)}) {
        EXPECT_THROW(demoRounds(evening, 1), std::invalid_argument) << evening;
    }
}

TEST(DemoRounds, NightCarriesWhatTheReadersPromise) {
    const double evening = dateTime(2025, 11, 14);
    const double midnight = evening + 1.0;
    struct Reader {
        uint32_t serial;
        RecordForm form;
        size_t wideCheckpoints;
    };
    // Listed in the order demoRounds returns the rounds. wideCheckpoints is how many distinct
    // six-byte identifiers that reader must show.
    const Reader readers[] = {
        {100231, RecordForm::Full, 0}, {100232, RecordForm::Compact, 1}, {100307, RecordForm::Compact, 2}};

    for (uint64_t seed : {1u, 2u, 3u, 42u}) {
        const std::vector<ReaderRound> rounds = demoRounds(evening, seed);
        ASSERT_EQ(rounds.size(), 3u);
        bool doubleTouch = false;
        for (size_t r = 0; r < 3; ++r) {
            EXPECT_EQ(rounds[r].readerSerial, readers[r].serial);
            EXPECT_EQ(rounds[r].form, readers[r].form);
            const std::vector<Touch> touches = touchesOf(rounds[r]);
            ASSERT_GE(touches.size(), 8u * 8u) << "eight rounds of at least 8 checkpoints";
            // 22.0 / 24.0 of a day past the evening's midnight is 22:00 that evening.
            EXPECT_GE(touches.front().time, evening + 22.0 / 24.0);
            EXPECT_LT(touches.back().time, rounds[r].transferTime);
            // The transfer comes after the last touch and before 07:00 the next morning.
            EXPECT_LT(rounds[r].transferTime, midnight + 7.0 / 24.0);

            std::set<Bytes> checkpoints, wide;
            for (size_t i = 0; i < touches.size(); ++i) {
                checkpoints.insert(touches[i].id);
                if (touches[i].id.size() == 6) wide.insert(touches[i].id);
                if (i == 0) continue;
                EXPECT_GE(touches[i].time, touches[i - 1].time) << "touches in time order";
                // doubleTouch is kept across all three readers of one seed, so a single
                // consecutive repeat anywhere is enough.
                doubleTouch = doubleTouch || touches[i].id == touches[i - 1].id;
            }
            EXPECT_GE(checkpoints.size(), 8u);
            // Each reader must show between 8 and 14 distinct checkpoints.
            EXPECT_LE(checkpoints.size(), 14u);
            EXPECT_EQ(wide.size(), readers[r].wideCheckpoints);
        }
        EXPECT_TRUE(doubleTouch) << seed;

        // 100232: a short identifier touched at 03:41:15..29 right after a
        // six-byte one in the same hour, so its 0xA5 time opens a record.
        const std::vector<Touch> b = touchesOf(rounds[1]);
        bool opensRecordAt41 = false;
        for (size_t i = 1; i < b.size(); ++i) {
            const zorvik::CivilDateTime before = civil(b[i - 1].time);
            const zorvik::CivilDateTime now = civil(b[i].time);
            // The earlier touch must be six bytes long and fall in hour 3; the later one must be
            // three bytes long.
            const bool afterWide = b[i - 1].id.size() == 6 && before.hour == 3 && b[i].id.size() == 3;
            opensRecordAt41 = opensRecordAt41 || (afterWide && now.hour == 3 && now.minute == 41 &&
                                                  now.second >= 15 && now.second < 30);
        }
        EXPECT_TRUE(opensRecordAt41) << seed;

        // 100307: one round walks through midnight (walks are at most 3 min).
        const std::vector<Touch> c = touchesOf(rounds[2]);
        bool acrossMidnight = false;
        for (size_t i = 1; i < c.size(); ++i) {
            acrossMidnight = acrossMidnight || (c[i - 1].time < midnight && c[i].time >= midnight &&
                                                c[i].time - c[i - 1].time <= 181 * kSecond);
        }
        EXPECT_TRUE(acrossMidnight) << seed;
    }
}

}  // namespace
}  // namespace kwsim
