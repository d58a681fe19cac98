// The rounds picture's model: rows, marks and their kinds, and the gaps,
// from small sets of decoded events.
#include "desktop/core/rounds_model.h"

#include "desktop/core/event_report.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qvd {
namespace {

// 2026-12-13 is day 46369 after 1899-12-30.
constexpr double kNight = 46369;
constexpr double at(int hour, int minute, int second = 0) {
    return kNight + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// A checkpoint touch of a 3-byte identifier, stored from the end of ID.
rEvent touch(double time, std::uint8_t s0, std::uint8_t s1 = 0x34, std::uint8_t s2 = 0x12,
             std::uint8_t type = kEventCheckpoint) {
    rEvent event{};
    event.EventType = type;
    event.DateTime = type == kEventCheckpointNoDate ? 0.0 : time;
    event.lengthID = 3;
    event.ID.bytes[6] = s0;
    event.ID.bytes[5] = s1;
    event.ID.bytes[4] = s2;
    return event;
}

rEvent other(std::uint8_t type, double time) {
    rEvent event{};
    event.EventType = type;
    event.DateTime = time;
    return event;
}

QString hexId(const ID8& id) { return QByteArray(reinterpret_cast<const char*>(id.bytes), 8).toHex().toUpper(); }

RoundsModel modelOf(std::initializer_list<rEvent> events, int gapMinutes = 30) {
    return roundsModel(QList<rEvent>(events), &hexId, gapMinutes);
}

QString idOf(std::uint8_t s0) { return hexId(touch(0, s0).ID); }

TEST(RoundsModel, OneRowPerCheckpointInTheOrderOfTheirFirstTouchAfterTheReadersRow) {
    const RoundsModel model = modelOf({
        other(kEventDownload, at(30, 0)),
        other(kEventReaderHeader, at(23, 0)),
        touch(at(22, 0), 0xA1),
        touch(at(22, 0, 5), 0xA1),  // the same checkpoint at once: a double touch
        touch(at(22, 2), 0xB2),
        other(kEventKeypad, at(22, 3)),
        touch(at(22, 4), 0xA1),  // again, but after another event
        touch(0, 0xC3, 0x34, 0x12, kEventCheckpointNoDate),
        other(99, 12345),  // the one-byte record has no time of its own
    });
    EXPECT_TRUE(model.hasReaderRow);
    EXPECT_EQ(model.rows, (QStringList{QString(), idOf(0xA1), idOf(0xB2)}));
    const struct {
        int row;
        RoundsMarkKind kind;
        std::uint8_t type;
        double time;
    } expected[] = {
        {0, RoundsMarkKind::Special, kEventReaderHeader, at(23, 0)},
        {1, RoundsMarkKind::Touch, kEventCheckpoint, at(22, 0)},
        {1, RoundsMarkKind::DoubleTouch, kEventCheckpoint, at(22, 0, 5)},
        {2, RoundsMarkKind::Touch, kEventCheckpoint, at(22, 2)},
        {0, RoundsMarkKind::Special, kEventKeypad, at(22, 3)},
        {1, RoundsMarkKind::Touch, kEventCheckpoint, at(22, 4)},
    };
    ASSERT_EQ(model.marks.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const RoundsMark& mark = model.marks[qsizetype(i)];
        EXPECT_EQ(mark.row, expected[i].row) << i;
        EXPECT_EQ(mark.kind, expected[i].kind) << i;
        EXPECT_EQ(mark.type, expected[i].type) << i;
        EXPECT_DOUBLE_EQ(mark.time, expected[i].time) << i;
    }
    EXPECT_EQ(model.marks[1].id, idOf(0xA1));
    EXPECT_TRUE(model.marks[0].id.isEmpty());
    // The download's time heads the picture; it is not of the night.
    EXPECT_DOUBLE_EQ(model.downloaded, at(30, 0));
    EXPECT_DOUBLE_EQ(model.first, at(22, 0));
    EXPECT_DOUBLE_EQ(model.last, at(23, 0));
    EXPECT_EQ(model.undated, 1);
}

TEST(RoundsModel, ADoubleTouchIsTheDecodersRepeatOfTheTouchJustBefore) {
    const struct {
        const char* what;
        rEvent first;
        rEvent second;
        RoundsMarkKind kind;
    } cases[] = {
        {"same identifier", touch(at(1, 0), 0x51), touch(at(1, 0, 4), 0x51), RoundsMarkKind::DoubleTouch},
        {"another identifier", touch(at(1, 0), 0x51), touch(at(1, 0, 4), 0x52), RoundsMarkKind::Touch},
        {"differs in its last byte", touch(at(1, 0), 0x51, 0x34, 0x12), touch(at(1, 0, 4), 0x51, 0x34, 0x13),
         RoundsMarkKind::Touch},
        // A special code (first byte below 16, the next two zero) repeats on purpose.
        {"special code", touch(at(1, 0), 0x05, 0, 0), touch(at(1, 0, 4), 0x05, 0, 0), RoundsMarkKind::Touch},
    };
    for (const auto& c : cases) {
        const RoundsModel model = modelOf({c.first, c.second});
        ASSERT_EQ(model.marks.size(), 2) << c.what;
        EXPECT_EQ(model.marks[0].kind, RoundsMarkKind::Touch) << c.what;
        EXPECT_EQ(model.marks[1].kind, c.kind) << c.what;
        EXPECT_FALSE(model.hasReaderRow) << c.what;
    }
}

TEST(RoundsModel, AGapIsShadedOnlyWhenLongerThanTheInterval) {
    const struct {
        int gapSeconds;
        int interval;
        bool shaded;
    } cases[] = {
        {30 * 60, 30, false},  // exactly the interval
        {30 * 60 + 1, 30, true},
        {30 * 60 - 1, 30, false},
        {61 * 60, 60, true},
        {61 * 60, 75, false},
    };
    for (const auto& c : cases) {
        const double later = at(22, 0) + c.gapSeconds / 86400.0;
        // The other checkpoint touched in between does not break the gap.
        const RoundsModel model =
            modelOf({touch(at(22, 0), 0xA1), touch(at(22, 1), 0xB2), touch(later, 0xA1)}, c.interval);
        EXPECT_EQ(model.gapMinutes, c.interval);
        if (!c.shaded) {
            EXPECT_TRUE(model.gaps.isEmpty()) << c.gapSeconds << " over " << c.interval;
            continue;
        }
        ASSERT_EQ(model.gaps.size(), 1) << c.gapSeconds << " over " << c.interval;
        EXPECT_EQ(model.gaps[0].row, 0);
        EXPECT_DOUBLE_EQ(model.gaps[0].from, at(22, 0));
        EXPECT_DOUBLE_EQ(model.gaps[0].to, later);
    }
}

TEST(RoundsModel, GapsFollowTheTouchesInTimeAndANewInterval) {
    // Two readers' data: the later round comes first in the download.
    RoundsModel model = modelOf({touch(at(23, 0), 0xA1), touch(at(23, 50), 0xA1), touch(at(22, 0), 0xA1)}, 45);
    ASSERT_EQ(model.gaps.size(), 2);
    EXPECT_DOUBLE_EQ(model.gaps[0].from, at(22, 0));
    EXPECT_DOUBLE_EQ(model.gaps[0].to, at(23, 0));
    EXPECT_DOUBLE_EQ(model.gaps[1].to, at(23, 50));
    findGaps(model, 55);
    EXPECT_EQ(model.gapMinutes, 55);
    ASSERT_EQ(model.gaps.size(), 1);
    EXPECT_DOUBLE_EQ(model.gaps[0].to, at(23, 0));
}

TEST(RoundsModel, NothingToDrawIsAnEmptyModel) {
    for (const QList<rEvent>& events : {QList<rEvent>{}, QList<rEvent>{other(kEventDownload, at(7, 0))},
                                        QList<rEvent>{touch(0, 0xA1, 0x34, 0x12, kEventCheckpointNoDate)}}) {
        const RoundsModel model = roundsModel(events, &hexId, 30);
        EXPECT_TRUE(model.empty());
        EXPECT_TRUE(model.rows.isEmpty());
        EXPECT_TRUE(model.gaps.isEmpty());
    }
}

}  // namespace
}  // namespace qvd
