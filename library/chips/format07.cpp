// Data format 07 of G3 readers.
//
// Marker layout (firmware up to 128): a running date set by marker bytes
// (0xF0-0xF5 hour bits 2-4, 0xF6 day, 0xF7 year and month), markers that
// announce the kind of the next record (0xF8 alarm, 0xF9 keypad, 0xFE clock
// change), 0xFB reader headers and 0xFF as the end. A record opens with a
// time byte (minute << 2 | hour bits 0-1) and, when seconds are recorded, a
// seconds byte whose bit 7 marks the time as not trustworthy.
// 16-byte layout (firmware 129): fixed records with a full G3 clock each.
//
// Choices made here:
// - Bytes are read straight from `data`; a record that crosses the end of the
//   data is read whole with the missing bytes taken as 0 (from a zero-padded
//   copy of the data's last bytes), and the position handed back never lies
//   beyond the data.
// - A run starts a record only inside the data: a start position at or past
//   its end decodes nothing.
// - A 16-byte record whose selector is none the readers write is skipped as a
//   whole and appends nothing, so the records after it stay in step.
// - Once the event table holds 65536 events, later records are still read
//   (the caller's position and the reader settings move on as usual) but no
//   longer appended.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "chips/event_decoding.h"
#include "devices/g3_clock.h"
#include "devices/g3_settings.h"
#include "foundation/bcd.h"
#include "foundation/date_time.h"
#include "foundation/library_state.h"

namespace zorvik {

namespace {

constexpr uint8_t kLastHourMarker = 0xF5;
constexpr uint8_t kFirstMarker = 0xF0;
constexpr uint8_t kDayMarker = 0xF6;
constexpr uint8_t kYearMonthMarker = 0xF7;
constexpr uint8_t kAlarmNext = 0xF8;
constexpr uint8_t kKeypadNext = 0xF9;
constexpr uint8_t kReaderHeader = 0xFB;
constexpr uint8_t kClockChangeNext = 0xFE;
constexpr uint8_t kEndOfData = 0xFF;

constexpr uint8_t kSixteenByteFirmware = 129;
constexpr std::size_t kSixteenByteRecord = 16;
constexpr std::size_t kHeaderLength = 2 + kG3SettingsSize;  // marker, hardware byte, block
constexpr std::size_t kSaturatedCount = 0xFFFF;

constexpr uint8_t kSelectorAlarm = 0x80;
constexpr uint8_t kSelectorKeypad = 0x81;
constexpr uint8_t kSelectorDataChip = 0x8C;
constexpr uint8_t kSelectorClockBelow = 0x60;
constexpr std::size_t kKeyCodeSlots = 6;
constexpr uint8_t kNoKey = 0xFF;

constexpr uint8_t kTypeTouch = 0;
constexpr uint8_t kTypeKeypad = 7;
constexpr uint8_t kTypeClockChange = 8;
constexpr uint8_t kTypeDataChip = 10;
constexpr uint8_t kTypeAlarmBase = 100;
constexpr uint8_t kTypeInvalidTouch = 254;
constexpr uint8_t kDataChipFamily = 0x0C;

constexpr uint8_t kMarkerIdLength = 3;
static_assert(std::endian::native == std::endian::little, "identifier words are stored as they are");
constexpr uint8_t kFullIdLength = 8;

// The most bytes a step reads, reader headers apart: a 16-byte record, or in
// the marker layout a time, seconds and an identifier word (2 + 8).
constexpr std::size_t kWindow = 16;

// The running date; each record brings its own minute and second. Fields
// start at zero, so records before the first date markers have no valid
// time.
struct RunningDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    // Set by a record whose time is not valid and by bit 7 of a seconds
    // byte; cleared only by a seconds byte without bit 7.
    bool invalid = false;
};

// The fields of an event that records set, the identifier bytes 0..7 as one
// little-endian word; the event type, which every record sets, goes to
// append() of its own, and an event's other fields stay zero for the whole
// run.
struct WorkingRecord {
    int32_t nuvId = 0;
    double dateTime = 0.0;
    double dateTime2 = 0.0;
    uint8_t lengthId = 0;
    uint64_t id = 0;
    int32_t info = 0;
};

// Eight bytes as a little-endian word.
uint64_t word64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// An identifier word in bus order (family, serial least significant byte
// first, CRC) in the order events store it (family, serial most significant
// byte first, CRC): the six serial bytes are reversed.
uint64_t storedId(uint64_t bus) {
    constexpr uint64_t kEnds = 0xFF000000000000FF;
    return (bus & kEnds) | (__builtin_bswap64(bus) & ~kEnds);
}

// The identifier bytes of a marker-layout touch: one for each bit of the
// mask, which numbers the bytes in bus order.
class IdMask {
public:
    explicit IdMask(uint8_t mask) : mask_(mask), length_(static_cast<std::size_t>(std::popcount(mask))) {
        const int low = mask == 0 ? 0 : std::countr_zero(mask);
        const unsigned run = mask >> low;
        contiguous_ = (run & (run + 1)) == 0;
        keep_ = length_ == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length_)) - 1;
        shift_ = 8 * low;
    }

    std::size_t length() const { return length_; }

    // The bus-order word of the identifier at `bytes`, of which 8 can be read.
    uint64_t busWord(const uint8_t* bytes) const {
        // Masks of one run of bits (0x0E, 0xFF, ...) take their bytes at once.
        if (contiguous_) return (word64(bytes) & keep_) << shift_;
        uint64_t word = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (mask_ & (1u << bit)) word |= uint64_t{*bytes++} << (8 * bit);
        }
        return word;
    }

private:
    uint8_t mask_;
    std::size_t length_;
    bool contiguous_;
    uint64_t keep_;
    int shift_;
};

class Format07Run {
public:
    Format07Run(LibraryState& state, std::span<const uint8_t> data, std::size_t end, uint8_t idMask,
                bool secondsPresent)
        : state_(state),
          data_(data),
          end_(std::min(end, data.size())),
          idMask_(idMask),
          secondsPresent_(secondsPresent),
          layout_(state.chip.Sensor ? state.chip.SensorInfo.Firmware : 0) {}

    // Decodes from `position`, at least one step, until the end position or
    // an end marker; gives the position after the last byte consumed.
    std::size_t run(std::size_t position) {
        do {
            position = step(position);
        } while (!ended_ && position < end_);
        return std::min(position, data_.size());
    }

private:
    uint8_t at(std::size_t i) const { return i < data_.size() ? data_[i] : 0; }

    template <std::size_t N>
    std::array<uint8_t, N> bytesAt(std::size_t from) const {
        std::array<uint8_t, N> out{};
        if (from <= data_.size() && N <= data_.size() - from) {
            std::copy_n(data_.data() + from, N, out.begin());
        } else {
            for (std::size_t i = 0; i < N; ++i) out[i] = at(from + i);
        }
        return out;
    }

    // The kWindow bytes from p on, straight from the data when they lie
    // inside it; near the end, a copy padded with zeros.
    const uint8_t* window(std::size_t p) {
        if (p <= data_.size() && kWindow <= data_.size() - p) [[likely]] {
            return data_.data() + p;
        }
        tail_ = bytesAt<kWindow>(p);
        return tail_.data();
    }

    double now() { return state_.runtime.clock().now(); }

    double clockOrNow(std::span<const uint8_t, kG3ClockSize> registers) {
        return clocks_.value(registers, [this] { return now(); });
    }

    std::size_t step(std::size_t p) {
        if (layout_ == kSixteenByteFirmware) return sixteenByteRecord(p);
        // No layout: the bytes are skipped one by one up to the end.
        if (layout_ > kSixteenByteFirmware) return std::max(p + 1, end_);
        return markerStep(p);
    }

    std::size_t markerStep(std::size_t p) {
        const uint8_t* bytes = window(p);
        const uint8_t b = bytes[0];
        if (b < kFirstMarker) return p + record(bytes);
        if (b <= kLastHourMarker) {
            // Bits 0-1 come with the time byte of each record.
            date_.hour = (b & 0x07) << 2;
            return p + 1;
        }
        switch (b) {
            case kDayMarker:
                date_.day = bcdDecode(static_cast<uint8_t>(bytes[1] & 0x3F));
                return p + 2;
            case kYearMonthMarker:
                date_.year = 2000 + bcdDecode(bytes[1]);
                date_.month = bcdDecode(static_cast<uint8_t>(bytes[2] & 0x1F));
                return p + 3;
            case kAlarmNext:
                pending_ |= kAlarmPending;
                return p + 1;
            case kKeypadNext:
                pending_ |= kKeypadPending;
                return p + 1;
            case kClockChangeNext:
                pending_ |= kClockChangePending;
                return p + 1;
            case kReaderHeader:
                return readerHeader(p);
            case kEndOfData:
                ended_ = true;
                return p + 1;
            default:  // 0xFA, 0xFC, 0xFD mean nothing
                return p + 1;
        }
    }

    // A touch, or the record of the kind the pending markers select: alarm
    // before keypad before clock change; only the marker used is cleared.
    // Gives the record's length.
    std::size_t record(const uint8_t* bytes) {
        work_.dateTime = recordTime(bytes);
        const std::size_t prefix = secondsPresent_ ? 2 : 1;
        const uint8_t* r = bytes + prefix;
        if (pending_ == 0) [[likely]] {
            append(touch(r));
            return prefix + idMask_.length();
        }
        const uint8_t kind = pending_ & -pending_;  // the lowest bit set
        pending_ &= ~kind;
        switch (kind) {
            case kAlarmPending:
                work_.info = (r[0] >> 4) * 256 + r[1];
                append(static_cast<uint8_t>(kTypeAlarmBase + (r[0] & 0x07)));
                return prefix + 2;
            case kKeypadPending:
                work_.info = r[0] & 0x0F;
                append(kTypeKeypad);
                return prefix + 1;
            default:
                clockChange(std::span<const uint8_t, kG3ClockSize>(r, kG3ClockSize));
                append(kTypeClockChange);
                return prefix + kG3ClockSize;
        }
    }

    // The time prefix's value.
    double recordTime(const uint8_t* bytes) {
        const uint8_t t = bytes[0];
        const int minute = t >> 2;
        date_.hour = (date_.hour & ~0x03) | (t & 0x03);
        int second = 0;
        if (secondsPresent_) {
            const uint8_t s = bytes[1];
            second = bcdDecode(static_cast<uint8_t>(s & 0x7F));
            date_.invalid = (s & 0x80) != 0;
        }
        return times_.value(date_.year, date_.month, date_.day, date_.hour, minute, second, [this] {
            date_.invalid = true;
            return now();
        });
    }

    // Gives the touch's event type.
    uint8_t touch(const uint8_t* r) {
        work_.id = storedId(idMask_.busWord(r));
        work_.lengthId = kMarkerIdLength;
        return date_.invalid ? kTypeInvalidTouch : kTypeTouch;
    }

    // The event keeps the prefix time as the clock before the change; the
    // running date continues from the new clock as its registers read, so an
    // undecodable clock leaves later records without a valid time until new
    // date markers come.
    void clockChange(std::span<const uint8_t, kG3ClockSize> registers) {
        work_.dateTime2 = clockOrNow(registers);
        const G3ClockFields f = readG3ClockFields(registers);
        date_.year = f.year;
        date_.month = f.month;
        date_.day = f.day;
        date_.hour = f.hour;
    }

    // 0xFB, the reader's hardware generation, its 128-byte block. The block
    // sets the reader settings, the record format and the end of its data.
    std::size_t readerHeader(std::size_t p) {
        rSensor& sensor = state_.chip.SensorInfo;
        sensor.Hardware = at(p + 1);
        const std::array<uint8_t, kG3SettingsSize> block = bytesAt<kG3SettingsSize>(p + 2);
        decodeSettingsBlock(sensor, block, state_.chip.Sensor != 0);

        const std::size_t afterBlock = p + kHeaderLength;
        idMask_ = IdMask(sensor.UseBitsID);
        secondsPresent_ = sensor.Seconds != 0;
        // Two bytes count the data; the count a whole bank saturates at,
        // 65535, means the data run on to the end of what was given.
        const std::size_t count = block[8] + block[9] * std::size_t{256};
        end_ = count == kSaturatedCount ? data_.size() : std::min(afterBlock + count, data_.size());
        layout_ = sensor.Firmware;

        work_.nuvId = static_cast<int32_t>(static_cast<uint32_t>(sensor.Serial));
        work_.dateTime = clockOrNow(std::span(block).subspan<1, kG3ClockSize>());
        append(kReaderHeaderEvent);
        return afterBlock;
    }

    // The selectors readers write in 16-byte records other than touches.
    static bool isKnownSelector(uint8_t selector) {
        return selector == kSelectorAlarm || selector == kSelectorKeypad || selector == kSelectorDataChip ||
               selector < kSelectorClockBelow;
    }

    std::size_t sixteenByteRecord(std::size_t p) {
        const std::span<const uint8_t, kSixteenByteRecord> r(window(p), kSixteenByteRecord);
        const bool isTouch = r[8] != 0;
        const uint8_t selector = r[9];
        if (!isTouch && !isKnownSelector(selector)) return p + kSixteenByteRecord;

        work_.info = r[0];
        work_.dateTime = clockOrNow(r.subspan<1, kG3ClockSize>());
        if (isTouch) {
            // Bytes 8-15 are an identifier in bus order.
            work_.id = storedId(word64(&r[8]));
            work_.lengthId = kFullIdLength;
            append(kTypeTouch);
        } else if (selector == kSelectorAlarm) {
            work_.id = (work_.id & ~uint64_t{0xFF}) | r[11];
            append(static_cast<uint8_t>(kTypeAlarmBase + r[10]));
        } else if (selector == kSelectorKeypad) {
            keyCodes(r.subspan<10, kKeyCodeSlots>());
            append(kTypeKeypad);
        } else if (selector == kSelectorDataChip) {
            // The family is implied; bytes 10-14 are the serial's low five
            // bytes, byte 15 the CRC.
            const uint64_t serial = (word64(&r[8]) >> 16) & 0xFF'FFFF'FFFF;
            work_.id = storedId(kDataChipFamily | serial << 8 | uint64_t{r[15]} << 56);
            work_.lengthId = kFullIdLength;
            append(kTypeDataChip);
        } else {
            work_.dateTime2 = clockOrNow(r.subspan<9, kG3ClockSize>());
            append(kTypeClockChange);
        }
        return p + kSixteenByteRecord;
    }

    // Up to six key codes ended by the first 0xFF: every code before the last
    // is an event of its own, the last one is left for the record's event
    // (0xFF when there is none).
    void keyCodes(std::span<const uint8_t, kKeyCodeSlots> slots) {
        const auto last = std::find(slots.begin(), slots.end(), kNoKey);
        if (last == slots.begin()) {
            work_.info = kNoKey;
            return;
        }
        for (auto key = slots.begin(); key + 1 != last; ++key) {
            work_.info = *key;
            append(kTypeKeypad);
        }
        work_.info = *(last - 1);
    }

    // The working record goes into the next slot as an event of the given
    // type; a full table takes no more. Every field of the slot is written on
    // its own: copying a whole record built just before would read back its
    // narrow stores, which stalls, and clearing the slot first costs more
    // than the record. The type, which every record sets, comes in a
    // register for the same reason.
    void append(uint8_t eventType) {
        rNUVData& table = state_.events;
        if (table.Count < 0 || table.Count >= ZV_MAX_EVENTS) return;
        rEvent& slot = table.Event[table.Count];
        slot.NUV_ID = work_.nuvId;
        std::fill(std::begin(slot.gap4), std::end(slot.gap4), uint8_t{0});
        slot.DateTime = work_.dateTime;
        slot.DateTime2 = work_.dateTime2;
        slot.EventType = eventType;
        slot.lengthID = work_.lengthId;
        std::memcpy(slot.ID.bytes, &work_.id, sizeof work_.id);
        std::fill(std::begin(slot.gap34), std::end(slot.gap34), uint8_t{0});
        slot.Info = work_.info;
        slot.da = rTm{};
        slot.da2 = rTm{};
        slot.idSyn = 0;
        slot.DpointNumber = 0;
        ++table.Count;
    }

    LibraryState& state_;
    std::span<const uint8_t> data_;
    std::size_t end_;
    IdMask idMask_;
    bool secondsPresent_;
    uint8_t layout_;
    // Kinds announced by markers and not used yet, one bit each.
    static constexpr uint8_t kAlarmPending = 1;
    static constexpr uint8_t kKeypadPending = 2;
    static constexpr uint8_t kClockChangePending = 4;
    uint8_t pending_ = 0;
    bool ended_ = false;
    RunningDate date_;
    HourlyDateTimes times_;
    G3ClockTimes clocks_;
    std::array<uint8_t, kWindow> tail_{};
    // One record reused for the whole run: what a record does not set keeps
    // the value an earlier record of the run gave it.
    WorkingRecord work_;
};

}  // namespace

// Inlined whole, as the stream decoder is.
[[gnu::flatten]] void decodeFormat07(LibraryState& state, std::span<const uint8_t> data, std::size_t& position, std::size_t end,
                    uint8_t idMask, bool secondsPresent) {
    if (position >= data.size()) return;
    Format07Run run(state, data, end, idMask, secondsPresent);
    position = run.run(position);
}

}  // namespace zorvik
