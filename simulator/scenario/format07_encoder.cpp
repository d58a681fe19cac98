#include "scenario/format07_encoder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "devices/g3_clock.h"
#include "foundation/bcd.h"
#include "foundation/date_time.h"

namespace kwsim {

namespace {

constexpr uint8_t kHourMarkerBase = 0xF0;
constexpr uint8_t kDayMarker = 0xF6;
constexpr uint8_t kYearMonthMarker = 0xF7;
constexpr uint8_t kAlarmMarker = 0xF8;
constexpr uint8_t kKeypadMarker = 0xF9;
constexpr uint8_t kHeaderMarker = 0xFB;
constexpr uint8_t kClockChangeMarker = 0xFE;

constexpr uint8_t kSixteenByteFirmware = 129;
constexpr uint8_t kAlarmSelector = 0x80;
constexpr uint8_t kKeypadSelector = 0x81;
constexpr uint8_t kDataChipSelector = 0x8C;
constexpr uint8_t kKeyListEnd = 0xFF;
constexpr std::size_t kMaxKeysPerRecord = 6;
constexpr uint8_t kDataChipFamily = 0x0C;

constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kBlockClock = 1;
constexpr std::size_t kBlockLength = 8;
constexpr std::size_t kBlockSeconds = 0x6D;
constexpr std::size_t kBlockIdMask = 0x6E;
constexpr std::size_t kMaxFollowingBytes = 0xFFFF;

using Clock = std::array<uint8_t, zorvik::kG3ClockSize>;
using Record16 = std::array<uint8_t, 16>;

void check(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

zorvik::CivilDateTime civilOf(double time) {
    const std::optional<zorvik::CivilDateTime> civil = zorvik::decodeDateTime(time);
    check(civil && civil->year >= 2000 && civil->year <= 2099, "time is not a date-time of 2000..2099");
    return *civil;
}

Clock clockOf(double time) {
    civilOf(time);
    Clock c{};
    zorvik::encodeG3Clock(time, c);
    return c;
}

uint8_t bcd(int value) { return zorvik::bcdEncode(static_cast<uint8_t>(value)); }

// The identifier's byte that travels at `busIndex` on the 1-Wire bus:
// family first, then the serial from its least significant byte (the last
// one stored), then the CRC.
uint8_t busByte(const std::array<uint8_t, 8>& storedId, std::size_t busIndex) {
    if (busIndex == 0 || busIndex == 7) return storedId[busIndex];
    return storedId[7 - busIndex];
}

class Format07Writer {
public:
    explicit Format07Writer(const Format07Start& start)
        : idMask_(start.idMask), secondsPresent_(start.secondsPresent), layout_(start.layout) {}

    void operator()(const Format07Touch& e) {
        if (usesMarkers()) {
            prefix(e.time, std::nullopt);
            for (std::size_t bus = 0; bus < 8; ++bus) {
                if (idMask_ >> bus & 1) out_.push_back(busByte(e.id, bus));
            }
            return;
        }
        check(e.id[0] != 0, "a 16-byte touch needs a nonzero family byte");
        Record16 r = record16(0, e.time);
        for (std::size_t bus = 0; bus < 8; ++bus) r[8 + bus] = busByte(e.id, bus);
        append(r);
    }

    void operator()(const Format07Alarm& e) {
        check(e.kind <= 7, "alarm kind above 7");
        if (usesMarkers()) {
            check(e.info <= 0xFFF && e.detail == 0, "the marker layout carries 12 bits of alarm info, no detail");
            prefix(e.time, kAlarmMarker);
            out_.push_back(static_cast<uint8_t>((e.info >> 8) << 4 | e.kind));
            out_.push_back(static_cast<uint8_t>(e.info & 0xFF));
            return;
        }
        check(e.info <= 0xFF, "the 16-byte layout carries 8 bits of alarm info");
        Record16 r = record16(static_cast<uint8_t>(e.info), e.time);
        r[9] = kAlarmSelector;
        r[10] = e.kind;
        r[11] = e.detail;
        append(r);
    }

    void operator()(const Format07Keypad& e) {
        check(!e.keys.empty(), "no keys");
        if (usesMarkers()) {
            for (const uint8_t key : e.keys) {
                check(key <= 0x0F, "the marker layout carries keys 0..15");
                prefix(e.time, kKeypadMarker);
                out_.push_back(key);
            }
            return;
        }
        check(e.keys.size() <= kMaxKeysPerRecord, "more than six keys in one record");
        check(std::find(e.keys.begin(), e.keys.end(), kKeyListEnd) == e.keys.end(), "key 0xFF ends the list");
        Record16 r = record16(0, e.time);
        r[9] = kKeypadSelector;
        std::fill(r.begin() + 10, r.end(), kKeyListEnd);
        std::copy(e.keys.begin(), e.keys.end(), r.begin() + 10);
        append(r);
    }

    void operator()(const Format07DataChip& e) {
        check(!usesMarkers(), "the marker layout has no data-chip record");
        check(e.id[0] == kDataChipFamily && e.id[1] == 0, "a data chip is family 0x0C with a zero byte 1");
        Record16 r = record16(0, e.time);
        r[9] = kDataChipSelector;
        // The serial's five low bytes least significant first, then the CRC.
        const std::array<uint8_t, 6> tail = {e.id[6], e.id[5], e.id[4], e.id[3], e.id[2], e.id[7]};
        std::copy(tail.begin(), tail.end(), r.begin() + 10);
        append(r);
    }

    void operator()(const Format07ClockChange& e) {
        const Clock next = clockOf(e.newClock);
        if (usesMarkers()) {
            prefix(e.oldTime, kClockChangeMarker);
            out_.insert(out_.end(), next.begin(), next.end());
            // The decoder's running date is now the new clock.
            const zorvik::CivilDateTime c = civilOf(e.newClock);
            known_ = KnownDate{c.year, c.month, c.day, c.hour / 4};
            return;
        }
        // A BCD second (at most 0x59) stays below the selectors of the other kinds.
        Record16 r = record16(0, e.oldTime);
        std::copy(next.begin(), next.end(), r.begin() + 9);
        append(r);
    }

    void operator()(const Format07ReaderHeader& e) {
        check(usesMarkers(), "a reader header needs the marker layout");
        std::array<uint8_t, kBlockSize> block = e.block;
        const Clock c = clockOf(e.time);
        std::copy(c.begin(), c.end(), block.begin() + kBlockClock);
        out_.push_back(kHeaderMarker);
        out_.push_back(e.hardware);
        headerBlocks_.push_back(out_.size());
        out_.insert(out_.end(), block.begin(), block.end());

        idMask_ = block[kBlockIdMask];
        secondsPresent_ = block[kBlockSeconds] != 0;
        const uint8_t firmware = block[0];
        layout_ = firmware < kSixteenByteFirmware    ? std::optional(Format07Layout::Marker)
                  : firmware == kSixteenByteFirmware ? std::optional(Format07Layout::SixteenByte)
                                                     : std::nullopt;
        known_.reset();
    }

    std::vector<uint8_t> finish() {
        for (const std::size_t block : headerBlocks_) {
            const std::size_t following = out_.size() - (block + kBlockSize);
            if (following > kMaxFollowingBytes) throw std::length_error("more than 65535 bytes follow a header");
            out_[block + kBlockLength] = static_cast<uint8_t>(following & 0xFF);
            out_[block + kBlockLength + 1] = static_cast<uint8_t>(following >> 8);
        }
        return std::move(out_);
    }

private:
    // The date the decoder holds; the hour only in its bits 2-4.
    struct KnownDate {
        int year;
        int month;
        int day;
        int hourHigh;
    };

    bool usesMarkers() const {
        check(layout_.has_value(), "records after a header whose firmware selects no layout");
        return *layout_ == Format07Layout::Marker;
    }

    // Date markers as needed, the kind marker, the time byte and the seconds.
    void prefix(double time, std::optional<uint8_t> kindMarker) {
        const zorvik::CivilDateTime c = civilOf(time);
        const KnownDate wanted{c.year, c.month, c.day, c.hour / 4};
        if (!known_ || known_->year != wanted.year || known_->month != wanted.month) {
            out_.insert(out_.end(), {kYearMonthMarker, bcd(c.year - 2000), bcd(c.month)});
        }
        if (!known_ || known_->day != wanted.day) out_.insert(out_.end(), {kDayMarker, bcd(c.day)});
        if (!known_ || known_->hourHigh != wanted.hourHigh) {
            out_.push_back(static_cast<uint8_t>(kHourMarkerBase + wanted.hourHigh));
        }
        known_ = wanted;
        if (kindMarker) out_.push_back(*kindMarker);
        out_.push_back(static_cast<uint8_t>(c.minute << 2 | c.hour % 4));
        if (secondsPresent_) out_.push_back(bcd(c.second));
    }

    // A 16-byte record with its info byte and clock; byte 8 stays 0 for
    // everything but touches.
    static Record16 record16(uint8_t info, double time) {
        Record16 r{};
        r[0] = info;
        const Clock c = clockOf(time);
        std::copy(c.begin(), c.end(), r.begin() + 1);
        return r;
    }

    void append(const Record16& r) { out_.insert(out_.end(), r.begin(), r.end()); }

    uint8_t idMask_;
    bool secondsPresent_;
    std::optional<Format07Layout> layout_;
    std::optional<KnownDate> known_;
    // Where each header's block starts; its length bytes are filled last.
    std::vector<std::size_t> headerBlocks_;
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> encodeFormat07(const std::vector<Format07Entry>& entries, const Format07Start& start) {
    Format07Writer writer(start);
    for (const Format07Entry& entry : entries) std::visit(writer, entry);
    return writer.finish();
}

}  // namespace kwsim
