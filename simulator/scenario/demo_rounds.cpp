#include "scenario/demo_rounds.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "foundation/date_time.h"

namespace kwsim {

namespace {

constexpr int kSecondsPerHour = 3600;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kFirstRoundHour = 22;
constexpr int kRoundCount = 8;                   // 22:00 to 05:00
constexpr int kMidnight = 24 * kSecondsPerHour;  // seconds from the evening's 00:00

// SplitMix64: its sequence is fixed by its definition, unlike the standard
// library's distributions, so a seed gives the same night everywhere.
class DemoRandom {
public:
    explicit DemoRandom(uint64_t seed) : state_(seed) {}

    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
    }
    bool oneIn(int n) { return next() % static_cast<uint64_t>(n) == 0; }

private:
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t state_;
};

// A round timed so that its stream shows something worth showing.
enum class Landmark { None, Minute41AfterWideTouch, AcrossMidnight };

struct DemoReader {
    uint32_t serial;
    RecordForm form;
    int wideCheckpoints;
    Landmark landmark;
    int landmarkRound;  // 0 = the 22:00 round
};

constexpr DemoReader kReaders[] = {
    {100231, RecordForm::Full, 0, Landmark::None, 0},
    {100232, RecordForm::Compact, 1, Landmark::Minute41AfterWideTouch, 5},  // 03:00
    {100307, RecordForm::Compact, 2, Landmark::AcrossMidnight, 1},          // 23:00
};

// Walks of 45 s to 3 min between checkpoints and double touches a few seconds
// apart keep a round of 14 checkpoints under 41 minutes, so the 03:41 touch
// stays in the hour its round starts in.
constexpr int kShortestWalk = 45;
constexpr int kLongestWalk = 180;
constexpr int kDoubleTouchOneIn = 12;

using Identifier = std::vector<uint8_t>;

struct Site {
    std::vector<Identifier> checkpoints;  // in walking order
    std::size_t landmarkCheckpoint = 0;   // the one a landmark round is timed by
};

// Checkpoint identifiers are unique over all sites and never special codes
// (first byte below 16, the next two zero), which the decoder would never
// take for double touches.
class IdentifierPool {
public:
    Identifier draw(DemoRandom& random, std::size_t length) {
        for (;;) {
            Identifier id(length);
            id[0] = static_cast<uint8_t>(random.between(0x10, 0xFF));
            for (std::size_t i = 1; i < length; ++i) id[i] = static_cast<uint8_t>(random.between(0, 0xFF));
            if (used_.insert(id).second) return id;
        }
    }

private:
    std::set<Identifier> used_;
};

Site makeSite(const DemoReader& reader, DemoRandom& random, IdentifierPool& pool) {
    const auto count = static_cast<std::size_t>(random.between(8, 14));
    // Six-byte checkpoints lie inside the walk, each followed by a short one.
    std::vector<bool> wide(count, false);
    std::size_t firstWide = count;
    for (int k = 0; k < reader.wideCheckpoints; ++k) {
        std::size_t at = 0;
        do {
            at = static_cast<std::size_t>(random.between(1, static_cast<int>(count) - 2));
        } while (wide[at]);
        wide[at] = true;
        firstWide = std::min(firstWide, at);
    }

    Site site;
    for (std::size_t i = 0; i < count; ++i) site.checkpoints.push_back(pool.draw(random, wide[i] ? 6 : 3));
    site.landmarkCheckpoint = reader.landmark == Landmark::Minute41AfterWideTouch ? firstWide + 1
                                                                                  : count / 2;
    return site;
}

struct PlannedTouch {
    std::size_t checkpoint;
    int offset;  // seconds after the round's first touch
};

std::vector<PlannedTouch> planWalk(const Site& site, DemoRandom& random) {
    std::vector<PlannedTouch> plan;
    int offset = 0;
    for (std::size_t i = 0; i < site.checkpoints.size(); ++i) {
        if (i > 0) offset += random.between(kShortestWalk, kLongestWalk);
        plan.push_back({i, offset});
        if (random.oneIn(kDoubleTouchOneIn)) {
            offset += random.between(2, 9);
            plan.push_back({i, offset});
        }
    }
    return plan;
}

// Seconds from the evening's 00:00 at which the round's landmark touch falls.
int landmarkTime(Landmark landmark, int roundHourStart, DemoRandom& random) {
    if (landmark == Landmark::Minute41AfterWideTouch) {
        return roundHourStart + 41 * 60 + 15 + random.between(0, 14);  // compact byte 0xA5
    }
    return kMidnight + random.between(20, 100);
}

// 00:00 of the evening. Times are added to it as fractions of a day, which
// holds from 1899-12-30 on; the night ends on the next morning.
double eveningStart(double evening) {
    const std::optional<zorvik::CivilDateTime> civil = zorvik::decodeDateTime(evening);
    const std::optional<double> start =
        civil ? zorvik::encodeDateTime(civil->year, civil->month, civil->day, 0, 0, 0, 0) : std::nullopt;
    if (!start || *start < 0.0 || !zorvik::decodeDateTime(*start + 1.5)) {
        throw std::invalid_argument("evening outside the dates a demo night can take");
    }
    return *start;
}

ReaderRound readerNight(const DemoReader& reader, double start, DemoRandom& random,
                        IdentifierPool& pool) {
    const Site site = makeSite(reader, random, pool);
    const auto at = [start](int seconds) { return start + seconds / kSecondsPerDay; };

    ReaderRound round{reader.serial, 0.0, reader.form, {}};
    int previousEnd = 0;
    for (int r = 0; r < kRoundCount; ++r) {
        const int hourStart = (kFirstRoundHour + r) * kSecondsPerHour;
        const std::vector<PlannedTouch> plan = planWalk(site, random);
        int first = 0;
        if (reader.landmark != Landmark::None && r == reader.landmarkRound) {
            const auto anchor = std::find_if(plan.begin(), plan.end(), [&](const PlannedTouch& p) {
                return p.checkpoint == site.landmarkCheckpoint;
            });
            first = landmarkTime(reader.landmark, hourStart, random) - anchor->offset;
        } else {
            // A guard late from the previous round starts the next one late.
            first = std::max(hourStart + random.between(0, 600), previousEnd + random.between(120, 300));
        }
        for (const PlannedTouch& p : plan) {
            round.entries.push_back(Touch{at(first + p.offset), site.checkpoints[p.checkpoint]});
        }
        previousEnd = first + plan.back().offset;
    }
    round.transferTime = at(previousEnd + random.between(10 * 60, 40 * 60));
    return round;
}

}  // namespace

std::vector<ReaderRound> demoRounds(double evening, uint64_t seed) {
    const double start = eveningStart(evening);
    DemoRandom random(seed);
    IdentifierPool pool;
    std::vector<ReaderRound> rounds;
    for (const DemoReader& reader : kReaders) rounds.push_back(readerNight(reader, start, random, pool));
    return rounds;
}

}  // namespace kwsim
