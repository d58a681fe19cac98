// Round trips: what readers write, encoded by the simulator's independent
// stream writer, decodes to the events the readers meant.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <variant>
#include <vector>

#include "chips/event_decoding.h"
#include "foundation/date_time.h"
#include "library/chips/event_test_support.h"
#include "scenario/demo_rounds.h"
#include "scenario/patrol_encoder.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using kwsim::ReaderRound;
using kwsim::RecordForm;
using kwsim::Touch;

constexpr double kSecond = 1.0 / 86400.0;

// The host ignores double touches of readers with odd serial numbers.
bool ignoresDoubles(int64_t serial) { return (serial & 1) != 0; }
zvBool ZORVIK_CALL ignoreDoublesOfOddReaders(int64_t serial) { return ignoresDoubles(serial) ? 1 : 0; }

// An event as the reader meant it.
struct Intended {
    uint8_t type;
    int32_t serial = 0;
    double time = 0.0;
    Bytes id;
};

// A time as the stream carries it: to the second, or in compact form to the
// quarter minute below.
double carried(double time, bool compact) {
    const std::optional<CivilDateTime> c = decodeDateTime(time);
    const int second = compact ? c->second / 15 * 15 : c->second;
    return *encodeDateTime(c->year, c->month, c->day, c->hour, c->minute, second, 0);
}

bool isSpecialCode(const Bytes& id) { return id[0] < 16 && id[1] == 0 && id[2] == 0; }

// What the host wants dropped: an event that repeats its neighbour, in the
// data of a reader whose doubles it ignores; special codes are meant to be
// touched in a row.
bool repeats(const Intended& e, const Intended& previous) {
    if (e.type != previous.type) return false;
    if (e.type == 1) return e.serial == previous.serial;
    if (e.type == 0) return e.id == previous.id && !isSpecialCode(e.id);
    return true;
}

std::vector<Intended> intendedEvents(const std::vector<ReaderRound>& rounds) {
    std::vector<Intended> events;
    bool ignoreDoubles = false;
    auto add = [&](Intended e) {
        if (ignoreDoubles && !events.empty() && repeats(e, events.back())) return;
        events.push_back(std::move(e));
    };
    for (const ReaderRound& round : rounds) {
        const auto serial = static_cast<int32_t>(round.readerSerial);
        ignoreDoubles = ignoresDoubles(serial);
        add({1, serial, carried(round.transferTime, false), {}});
        // A six-byte touch can only be written in compact form, and the
        // reader's data stays compact after it.
        bool compact = round.form == RecordForm::Compact;
        for (const kwsim::RoundEntry& entry : round.entries) {
            if (const Touch* t = std::get_if<Touch>(&entry)) {
                compact = compact || t->id.size() == 6;
                add({0, 0, carried(t->time, compact), t->id});
            } else {
                add({99, 0, 0.0, {}});
            }
        }
    }
    return events;
}

testing::AssertionResult decodedAsIntended(const LibraryState& state, const std::vector<Intended>& intended) {
    const rNUVData& table = state.events;
    if (table.Count != static_cast<int32_t>(intended.size()) + 1)
        return testing::AssertionFailure() << "Count " << table.Count << ", meant " << intended.size() + 1;
    if (table.Event[0].EventType != 2) return testing::AssertionFailure() << "event 1 is no download event";
    for (size_t i = 0; i < intended.size(); ++i) {
        const rEvent& e = table.Event[i + 1];
        const Intended& m = intended[i];
        const bool same = e.EventType == m.type && (m.type != 1 || (e.NUV_ID == m.serial && e.DateTime == m.time)) &&
                          (m.type != 0 || (e.DateTime == m.time && e.lengthID == m.id.size() &&
                                           test::idOf(e) == test::storedId(m.id)));
        if (!same)
            return testing::AssertionFailure() << "event " << i + 2 << ": type " << int{e.EventType} << " meant "
                                               << int{m.type} << ", time " << e.DateTime << " meant " << m.time;
    }
    return testing::AssertionSuccess();
}

// Random readers' data: forms, 3- and 6-byte checkpoints (special codes
// among them), double touches, one-byte records, rounds past midnight and
// around the turn of the year.
class RoundGenerator {
public:
    explicit RoundGenerator(uint64_t seed) : rng_(seed) {
        // Every tenth night is a new year's eve.
        evening_ = seed % 10 == 0 ? kwsim::dateTime(2023 + static_cast<int>(seed / 10 % 5), 12, 31)
                                  : kwsim::dateTime(2023, 1, 1) + static_cast<double>(below(5 * 365));
        for (int i = 0; i < 6; ++i) shortIds_.push_back(randomId(3));
        shortIds_.push_back({0x05, 0x00, 0x00});
        for (int i = 0; i < 3; ++i) wideIds_.push_back(randomId(6));
        wideIds_.push_back({0x0A, 0x00, 0x00, 0x71, 0x72, 0x73});
    }

    // The morning after the last night: when the readers are downloaded.
    double morning() const { return evening_ + kNights + 8.0 / 24; }

    std::vector<ReaderRound> rounds() {
        static constexpr uint32_t kSerials[] = {74565, 74566, 100231, 0xFFFFFFFF, 0x80000000};
        std::vector<ReaderRound> rounds(1 + below(5));
        for (ReaderRound& round : rounds) {
            round.readerSerial = kSerials[below(std::size(kSerials))];
            round.form = below(2) == 0 ? RecordForm::Full : RecordForm::Compact;
            round.transferTime = morning() - static_cast<double>(below(3600)) * kSecond;
            // Rounds of one stream walk different nights, at the same hours.
            double time = evening_ + static_cast<double>(below(kNights)) + 20.0 / 24 +
                          static_cast<double>(below(6 * 3600)) * kSecond;
            const std::vector<uint8_t>* lastId = nullptr;
            for (uint64_t n = below(31); n > 0; --n) {
                if (below(12) == 0) {
                    round.entries.emplace_back(kwsim::OneByteRecord{});
                    continue;
                }
                const bool twice = lastId != nullptr && below(6) == 0;
                time += static_cast<double>(twice ? 1 + below(20) : 1 + below(1800)) * kSecond;
                if (!twice) lastId = below(5) == 0 ? &pick(wideIds_) : &pick(shortIds_);
                round.entries.emplace_back(Touch{time, *lastId});
            }
        }
        return rounds;
    }

private:
    uint64_t below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }
    Bytes randomId(size_t length) {
        Bytes id(length);
        for (uint8_t& b : id) b = static_cast<uint8_t>(below(256));
        return id;
    }
    const Bytes& pick(const std::vector<Bytes>& ids) { return ids[below(ids.size())]; }

    static constexpr int kNights = 3;

    std::mt19937_64 rng_;
    double evening_;  // of the first night
    std::vector<Bytes> shortIds_;
    std::vector<Bytes> wideIds_;
};

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override { rig.state->nuvSettings.IgnoreDoubleTouch = &ignoreDoublesOfOddReaders; }

    testing::AssertionResult roundTrip(const std::vector<ReaderRound>& rounds, double now) {
        rig.idle.clock.setNow(now);
        decodeStream(*rig.state, kwsim::encodeStream(rounds));
        return decodedAsIntended(*rig.state, intendedEvents(rounds));
    }

    // One state for every stream: what earlier decodes left in the table
    // must never show.
    test::DecoderRig rig;
};

TEST_F(RoundTrip, RandomReadersDecodeAsMeant) {
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        RoundGenerator generator(seed);
        ASSERT_TRUE(roundTrip(generator.rounds(), generator.morning())) << "seed " << seed;
    }
}

TEST_F(RoundTrip, DemoNightsDecodeAsMeant) {
    const double evening = kwsim::dateTime(2025, 11, 14);
    for (uint64_t seed = 0; seed < 8; ++seed) {
        const std::vector<ReaderRound> night = kwsim::demoRounds(evening, seed);
        ASSERT_TRUE(roundTrip(night, evening + 1.5)) << "seed " << seed;
        EXPECT_GT(rig.count(), 100) << "a night of three readers";
    }
}

}  // namespace
}  // namespace zorvik
