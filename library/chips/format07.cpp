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
//   data is read whole with the missing bytes taken as 0, and the position
//   handed back never lies beyond the data.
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
#include <optional>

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

constexpr uint8_t kSelectorAlarm = 0x80;
constexpr uint8_t kSelectorKeypad = 0x81;
constexpr uint8_t kSelectorDataChip = 0x8C;
constexpr uint8_t kSelectorClockBelow = 0x60;
constexpr std::size_t kKeyCodeSlots = 6;
constexpr uint8_t kNoKey = 0xFF;

constexpr uint8_t kTypeTouch = 0;
constexpr uint8_t kTypeReaderHeader = 1;
constexpr uint8_t kTypeKeypad = 7;
constexpr uint8_t kTypeClockChange = 8;
constexpr uint8_t kTypeDataChip = 10;
constexpr uint8_t kTypeAlarmBase = 100;
constexpr uint8_t kTypeInvalidTouch = 254;
constexpr uint8_t kDataChipFamily = 0x0C;

// Where the byte of each identifier-mask bit goes: the bits follow the
// identifier's bus order (family, serial least significant byte first, CRC),
// the event stores family, serial most significant byte first, CRC.
constexpr std::array<uint8_t, 8> kIdIndexOfMaskBit = {0, 6, 5, 4, 3, 2, 1, 7};
constexpr uint8_t kMarkerIdLength = 3;
static_assert(std::endian::native == std::endian::little, "identifier words are stored as they are");
constexpr uint8_t kFullIdLength = 8;

// The running date. Fields start at zero, so records before the first date
// markers have no valid time.
struct RunningDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Set by a record whose time is not valid and by bit 7 of a seconds
    // byte; cleared only by a seconds byte without bit 7.
    bool invalid = false;
};

// The fields of an event that records set, the identifier bytes 0..7 as one
// little-endian word; an event's other fields stay zero for the whole run.
struct WorkingRecord {
    int32_t nuvId = 0;
    double dateTime = 0.0;
    double dateTime2 = 0.0;
    uint8_t eventType = 0;
    uint8_t lengthId = 0;
    uint64_t id = 0;
    int32_t info = 0;
};

// Identifier bytes 0..7 as such a word.
uint64_t idWord(const std::array<uint8_t, 8>& bytes) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) word |= uint64_t{bytes[i]} << (8 * i);
    return word;
}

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

    double now() { return state_.runtime.clock().now(); }

    double clockOrNow(std::span<const uint8_t, kG3ClockSize> registers) {
        const G3ClockFields f = readG3ClockFields(registers);
        return times_.value(f.year, f.month, f.day, f.hour, f.minute, f.second).value_or(now());
    }

    std::size_t step(std::size_t p) {
        if (layout_ == kSixteenByteFirmware) return sixteenByteRecord(p);
        // No layout: the bytes are skipped one by one up to the end.
        if (layout_ > kSixteenByteFirmware) return std::max(p + 1, end_);
        return markerStep(p);
    }

    std::size_t markerStep(std::size_t p) {
        const uint8_t b = at(p);
        if (b < kFirstMarker) return record(p);
        if (b <= kLastHourMarker) {
            // Bits 0-1 come with the time byte of each record.
            date_.hour = (b & 0x07) << 2;
            return p + 1;
        }
        switch (b) {
            case kDayMarker:
                date_.day = bcdDecode(static_cast<uint8_t>(at(p + 1) & 0x3F));
                return p + 2;
            case kYearMonthMarker:
                date_.year = 2000 + bcdDecode(at(p + 1));
                date_.month = bcdDecode(static_cast<uint8_t>(at(p + 2) & 0x1F));
                return p + 3;
            case kAlarmNext:
                alarmPending_ = true;
                return p + 1;
            case kKeypadNext:
                keypadPending_ = true;
                return p + 1;
            case kClockChangeNext:
                clockChangePending_ = true;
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

    // A record of the kind the pending markers select: alarm before keypad
    // before clock change; only the marker used is cleared.
    std::size_t record(std::size_t p) {
        const double time = recordTime(p);
        work_.dateTime = time;
        if (alarmPending_) {
            alarmPending_ = false;
            const uint8_t a = at(p);
            work_.eventType = static_cast<uint8_t>(kTypeAlarmBase + (a & 0x07));
            work_.info = (a >> 4) * 256 + at(p + 1);
            p += 2;
        } else if (keypadPending_) {
            keypadPending_ = false;
            work_.eventType = kTypeKeypad;
            work_.info = at(p) & 0x0F;
            p += 1;
        } else if (clockChangePending_) {
            clockChangePending_ = false;
            p = clockChange(p);
        } else {
            p = touch(p);
        }
        append();
        return p;
    }

    // The time prefix; moves p past it.
    double recordTime(std::size_t& p) {
        const uint8_t t = at(p++);
        date_.minute = t >> 2;
        date_.hour = (date_.hour & ~0x03) | (t & 0x03);
        if (secondsPresent_) {
            const uint8_t s = at(p++);
            date_.second = bcdDecode(static_cast<uint8_t>(s & 0x7F));
            date_.invalid = (s & 0x80) != 0;
        } else {
            date_.second = 0;
        }
        const std::optional<double> time =
            times_.value(date_.year, date_.month, date_.day, date_.hour, date_.minute, date_.second);
        if (time) return *time;
        date_.invalid = true;
        return now();
    }

    std::size_t touch(std::size_t p) {
        uint64_t id = 0;
        for (std::size_t bit = 0; bit < kIdIndexOfMaskBit.size(); ++bit) {
            if (idMask_ & (1u << bit)) id |= uint64_t{at(p++)} << (8 * kIdIndexOfMaskBit[bit]);
        }
        work_.id = id;
        work_.lengthId = kMarkerIdLength;
        work_.eventType = date_.invalid ? kTypeInvalidTouch : kTypeTouch;
        return p;
    }

    // The event keeps the prefix time as the clock before the change; the
    // running date continues from the new clock as its registers read, so an
    // undecodable clock leaves later records without a valid time until new
    // date markers come.
    std::size_t clockChange(std::size_t p) {
        const std::array<uint8_t, kG3ClockSize> registers = bytesAt<kG3ClockSize>(p);
        work_.eventType = kTypeClockChange;
        work_.dateTime2 = clockOrNow(registers);
        const G3ClockFields f = readG3ClockFields(registers);
        date_.year = f.year;
        date_.month = f.month;
        date_.day = f.day;
        date_.hour = f.hour;
        date_.minute = f.minute;
        date_.second = f.second;
        return p + kG3ClockSize;
    }

    // 0xFB, the reader's hardware generation, its 128-byte block. The block
    // sets the reader settings, the record format and the end of its data.
    std::size_t readerHeader(std::size_t p) {
        rSensor& sensor = state_.chip.SensorInfo;
        sensor.Hardware = at(p + 1);
        const std::array<uint8_t, kG3SettingsSize> block = bytesAt<kG3SettingsSize>(p + 2);
        decodeSettingsBlock(sensor, block, state_.chip.Sensor != 0);

        const std::size_t afterBlock = p + kHeaderLength;
        idMask_ = sensor.UseBitsID;
        secondsPresent_ = sensor.Seconds != 0;
        end_ = std::min(afterBlock + block[8] + block[9] * std::size_t{256}, data_.size());
        layout_ = sensor.Firmware;

        work_.eventType = kTypeReaderHeader;
        work_.nuvId = static_cast<int32_t>(static_cast<uint32_t>(sensor.Serial));
        work_.dateTime = clockOrNow(std::span(block).subspan<1, kG3ClockSize>());
        append();
        return afterBlock;
    }

    std::size_t sixteenByteRecord(std::size_t p) {
        const std::array<uint8_t, kSixteenByteRecord> r = bytesAt<kSixteenByteRecord>(p);
        const std::span<const uint8_t, kSixteenByteRecord> bytes(r);
        const bool isTouch = r[8] != 0;
        const uint8_t selector = r[9];
        const bool known = isTouch || selector == kSelectorAlarm || selector == kSelectorKeypad ||
                           selector == kSelectorDataChip || selector < kSelectorClockBelow;
        if (!known) return p + kSixteenByteRecord;

        work_.info = r[0];
        work_.dateTime = clockOrNow(bytes.subspan<1, kG3ClockSize>());
        if (isTouch) {
            // Bytes 8-15 are an identifier in bus order.
            work_.eventType = kTypeTouch;
            work_.id = idWord({{r[8], r[14], r[13], r[12], r[11], r[10], r[9], r[15]}});
            work_.lengthId = kFullIdLength;
        } else if (selector == kSelectorAlarm) {
            work_.eventType = static_cast<uint8_t>(kTypeAlarmBase + r[10]);
            work_.id = (work_.id & ~uint64_t{0xFF}) | r[11];
        } else if (selector == kSelectorKeypad) {
            keyCodes(bytes.subspan<10, kKeyCodeSlots>());
        } else if (selector == kSelectorDataChip) {
            work_.eventType = kTypeDataChip;
            work_.id = idWord({{kDataChipFamily, 0, r[14], r[13], r[12], r[11], r[10], r[15]}});
            work_.lengthId = kFullIdLength;
        } else {
            work_.eventType = kTypeClockChange;
            work_.dateTime2 = clockOrNow(bytes.subspan<9, kG3ClockSize>());
        }
        append();
        return p + kSixteenByteRecord;
    }

    // Up to six key codes ended by the first 0xFF: every code before the last
    // is an event of its own, the last one is left for the record's event
    // (0xFF when there is none).
    void keyCodes(std::span<const uint8_t, kKeyCodeSlots> slots) {
        const auto last = std::find(slots.begin(), slots.end(), kNoKey);
        work_.eventType = kTypeKeypad;
        if (last == slots.begin()) {
            work_.info = kNoKey;
            return;
        }
        for (auto key = slots.begin(); key + 1 != last; ++key) {
            work_.info = *key;
            append();
        }
        work_.info = *(last - 1);
    }

    // The working record goes into the next slot; a full table takes no more.
    // Every field of the slot is written on its own: copying a whole record
    // built just before would read back its narrow stores, which stalls, and
    // clearing the slot first costs more than the record.
    void append() {
        rNUVData& table = state_.events;
        if (table.Count < 0 || table.Count >= ZV_MAX_EVENTS) return;
        rEvent& slot = table.Event[table.Count];
        slot.NUV_ID = work_.nuvId;
        std::fill(std::begin(slot.gap4), std::end(slot.gap4), uint8_t{0});
        slot.DateTime = work_.dateTime;
        slot.DateTime2 = work_.dateTime2;
        slot.EventType = work_.eventType;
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
    uint8_t idMask_;
    bool secondsPresent_;
    uint8_t layout_;
    bool alarmPending_ = false;
    bool keypadPending_ = false;
    bool clockChangePending_ = false;
    bool ended_ = false;
    RunningDate date_;
    HourlyDateTimes times_;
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
