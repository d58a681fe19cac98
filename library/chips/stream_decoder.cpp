// The decoder of the reader byte stream. It works on the decoders' private
// copy of the bytes and writes straight into the event table, which is never
// cleared: a record sets only its own fields, and slots keep what earlier
// decodes left in the others.
//
// Data that ends inside a record (a download cut short) ends the decoding
// there: a record is decoded only when all its bytes are in the data, the
// halves of a compact record counting one by one. Nothing past the data is
// read, and no event is made up from a fragment.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "chips/event_decoding.h"
#include "foundation/bcd.h"
#include "foundation/bcd_time.h"
#include "foundation/chip_time.h"
#include "foundation/library_state.h"

namespace zorvik {

namespace {

constexpr uint8_t kFullHeader = 0xA5;
constexpr uint8_t kCompactHeader = 0xFE;
constexpr uint8_t kOneByteRecord = 0xBB;
constexpr uint8_t kWideTouch = 0xFA;
constexpr uint8_t kFormat07Block = 0xFB;
// Compact time bytes that carry no time: minute 60 announces a new date,
// 0xFF marks an unused second half.
constexpr uint8_t kDateEscape = 0xF0;
constexpr uint8_t kUnusedHalf = 0xFF;
// Readers write these for the compact times 0xA5 and 0xBB, which would read
// as markers at the start of a record; 0xFC and 0xFD are no valid time.
constexpr uint8_t kFullHeaderSubstitute = 0xFC;
constexpr uint8_t kOneByteSubstitute = 0xFD;

constexpr uint8_t kTouchEvent = 0;
constexpr uint8_t kOneByteEvent = 99;
constexpr uint8_t kInvalidTouchEvent = 254;

constexpr size_t kShortId = 3;
constexpr size_t kWideId = 6;
// Where identifiers are stored from: the stream's first byte goes to ID[6].
constexpr size_t kIdTop = 6;

// Format-07 blocks inside the stream carry 3-byte identifiers and seconds.
constexpr uint8_t kFormat07IdMask = 14;

// No record starts at or after this offset.
constexpr size_t kDecodeLimit = 9800;
constexpr size_t kLongestStream = sizeof(LibraryState::decodeBuffer) - 1;

// Record lengths, marker included.
constexpr size_t kReaderHeaderLength = 10;
constexpr size_t kWideTouchLength = 8;
constexpr size_t kFullTouchLength = 8;
constexpr size_t kCompactHalfLength = 4;
// A compact record yields two events; it only starts when both fit.
constexpr int32_t kMostEventsPerRecord = 2;

constexpr int64_t kMsPerHour = 3'600'000;
constexpr double kMsPerDay = 86'400'000.0;

// Touch times as date-time values. A reader's touches mostly share their
// hour, so the calendar work (the date check, the year taken near the
// current one) is done once per hour, day and month byte; each touch adds
// its time of day as encodeDateTime does, so that both ways give the same
// value.
class TouchTimes {
public:
    explicit TouchTimes(int currentYear) : year_(currentYear) {}

    std::optional<double> bcd5(const uint8_t* bcd) {
        return value(bcd[2], bcd[3], bcd[4], bcdDecode(bcd[1]), bcdDecode(bcd[0]));
    }

    // The hour, day (with the year bits) and month bytes as the stream
    // carries them.
    std::optional<double> value(uint8_t hourByte, uint8_t dayByte, uint8_t monthByte, int minute, int second) {
        if (minute >= 60 || second >= 60) return std::nullopt;
        const auto month = static_cast<uint8_t>(monthByte & 0x1F);
        const bool sameHour = cached_ && hourByte == hourByte_ && dayByte == dayByte_ && month == month_;
        if (!sameHour) cache(hourByte, dayByte, month);
        if (hourStart_) {
            const int64_t ms = hourMs_ + (int64_t{minute} * 60 + second) * 1000;
            return midnight_ + static_cast<double>(ms) / kMsPerDay;
        }
        // 24:00:00, days before 1899-12-30 and what is no time at all.
        const uint8_t bcd[5] = {bcdEncode(static_cast<uint8_t>(second)), bcdEncode(static_cast<uint8_t>(minute)),
                                hourByte, dayByte, month};
        return decodeBcdTime5(bcd, year_);
    }

private:
    void cache(uint8_t hourByte, uint8_t dayByte, uint8_t month) {
        hourByte_ = hourByte;
        dayByte_ = dayByte;
        month_ = month;
        cached_ = true;
        const int hour = bcdDecode(hourByte);
        const uint8_t midnight[5] = {0, 0, 0, dayByte, month};
        const std::optional<double> day = decodeBcdTime5(midnight, year_);
        // The quick way serves the hours of valid days from 1899-12-30 on.
        hourStart_ = day && *day >= 0 && hour < 24;
        midnight_ = day.value_or(0.0);
        hourMs_ = hour * kMsPerHour;
    }

    int year_;
    bool cached_ = false;
    uint8_t hourByte_ = 0;
    uint8_t dayByte_ = 0;
    uint8_t month_ = 0;
    bool hourStart_ = false;
    double midnight_ = 0.0;
    int64_t hourMs_ = 0;
};

uint8_t compactTimeByte(uint8_t raw) {
    if (raw == kFullHeaderSubstitute) return kFullHeader;
    if (raw == kOneByteSubstitute) return kOneByteRecord;
    return raw;
}

bool isSpecialCode(const ID8& id) { return id.bytes[4] == 0 && id.bytes[5] == 0 && id.bytes[6] < 16; }

// The identifier bytes a touch carries, ID[6] downwards.
bool sameCheckpoint(const rEvent& a, const rEvent& b) {
    // A 3-byte and a 6-byte identifier name different checkpoints even when
    // one begins like the other.
    if (a.lengthID != b.lengthID) return false;
    const size_t length = std::min<size_t>(a.lengthID, kIdTop + 1);
    const uint8_t* top = a.ID.bytes + kIdTop + 1;
    return std::equal(top - length, top, b.ID.bytes + kIdTop + 1 - length);
}

// The double-touch comparison: one event repeating the one before it.
bool isRepeat(const rEvent& event, const rEvent& previous) {
    if (event.EventType != previous.EventType) return false;
    switch (event.EventType) {
        case kTouchEvent:
        case kInvalidTouchEvent:
            // Special codes are meant to be touched in a row.
            return sameCheckpoint(event, previous) && !isSpecialCode(event.ID);
        case kReaderHeaderEvent:
            return event.NUV_ID == previous.NUV_ID;
        default:
            return true;
    }
}

class StreamDecoder {
public:
    StreamDecoder(LibraryState& state, size_t length)
        : state_(state),
          bytes_(state.decodeBuffer),
          length_(length),
          times_(currentYear(state.runtime)),
          ignoreDoubleTouch_(state.nuvSettings.IgnoreDoubleTouch) {}

    void run() {
        rNUVData& table = state_.events;
        rEvent& download = fresh(1);
        download.DateTime = state_.runtime.clock().now();
        download.EventType = kDownloadEvent;
        table.Count = idx_;
        while (pos_ < length_ && pos_ < kDecodeLimit && idx_ + kMostEventsPerRecord <= ZV_MAX_EVENTS) {
            const uint8_t marker = bytes_[pos_];
            if (!fits(recordLength(marker))) break;
            fresh(++idx_);
            switch (marker) {
                case kFullHeader:
                case kCompactHeader:
                    ++pos_;
                    compact_ = marker == kCompactHeader;
                    readerHeader();
                    break;
                case kOneByteRecord:
                    ++pos_;
                    event(idx_).EventType = kOneByteEvent;
                    break;
                case kWideTouch:
                    ++pos_;
                    compact_ = true;
                    touchOrEscape(kWideId);
                    break;
                case kFormat07Block:
                    format07Block();
                    continue;
                default:
                    touchRecord();
                    break;
            }
            dropRepeat();
            table.Count = idx_;
        }
        table.Count = idx_;
    }

private:
    // Events are numbered from 1.
    rEvent& event(int32_t index) { return state_.events.Event[index - 1]; }
    // A slot this decode takes: every field it does not set is zero, so that
    // nothing an earlier decode left there (another reader's serial number,
    // another touch's identifier) passes for part of this event. The slots
    // are cleared ahead in runs: one wide memset costs less than clearing
    // each record field by field before its own stores.
    rEvent& fresh(int32_t index) {
        if (index > cleared_) {
            const int32_t last = std::min(index + kClearedRun - 1, int32_t{ZV_MAX_EVENTS});
            std::memset(&event(index), 0, sizeof(rEvent) * static_cast<size_t>(last - index + 1));
            cleared_ = last;
        }
        return event(index);
    }
    // The last slot taken is given back (a date escape, an unused half, a
    // dropped repeat): cleared again for the event that takes it next.
    void giveBack() {
        event(idx_) = rEvent{};
        --idx_;
    }

    // The bytes a record needs to be decoded; a compact record is taken half
    // by half, and a format-07 block reads what the data holds.
    size_t recordLength(uint8_t marker) const {
        switch (marker) {
            case kFullHeader:
            case kCompactHeader:
                return kReaderHeaderLength;
            case kWideTouch:
                return kWideTouchLength;
            case kOneByteRecord:
            case kFormat07Block:
                return 1;
            default:
                return compact_ ? kCompactHalfLength : kFullTouchLength;
        }
    }

    bool fits(size_t length) const { return pos_ + length <= length_; }

    std::optional<double> bcdTimeAtPos() {
        const std::optional<double> value = times_.bcd5(bytes_ + pos_);
        pos_ += 5;
        return value;
    }

    void readerHeader() {
        rEvent& header = event(idx_);
        header.EventType = kReaderHeaderEvent;
        // A reader that lost its clock writes no valid time; the data still
        // reached the host now.
        header.DateTime = bcdTimeAtPos().value_or(0.0);
        if (header.DateTime == 0.0) header.DateTime = state_.runtime.clock().now();
        uint32_t serial = 0;
        for (int shift = 0; shift < 32; shift += 8) serial |= uint32_t{bytes_[pos_++]} << shift;
        header.NUV_ID = static_cast<int32_t>(serial);
        suppress_ = ignoreDoubleTouch_ != nullptr && ignoreDoubleTouch_(int64_t{header.NUV_ID}) != 0;
    }

    // Reads the time of a touch into its slot; returns the compact time
    // byte, or nullopt in full form.
    std::optional<uint8_t> readTouchTime(rEvent& slot) {
        std::optional<double> value;
        std::optional<uint8_t> timeByte;
        if (compact_) {
            timeByte = compactTimeByte(bytes_[pos_++]);
            value = times_.value(date_[0], date_[1], date_[2], *timeByte >> 2, (*timeByte & 3) * 15);
        } else {
            value = bcdTimeAtPos();
        }
        slot.DateTime = value.value_or(0.0);
        if (!value) slot.EventType = kInvalidTouchEvent;
        return timeByte;
    }

    // One touch of the given identifier length, or a date escape in its
    // place. The escape's slot is reused by the next event; an escape in an
    // 0xFA record is followed by three bytes of padding.
    void touchOrEscape(size_t idLength) {
        rEvent& slot = event(idx_);
        slot.EventType = kTouchEvent;
        if (readTouchTime(slot) == kDateEscape) {
            std::memcpy(date_.data(), bytes_ + pos_, date_.size());
            pos_ += date_.size() + (idLength - kShortId);
            giveBack();
            return;
        }
        // Bytes the identifier does not fill stay zero (fresh).
        for (size_t i = 0; i < idLength; ++i) slot.ID.bytes[kIdTop - i] = bytes_[pos_ + i];
        slot.lengthID = static_cast<uint8_t>(idLength);
        pos_ += idLength;
    }

    // A full-form touch, or a compact record of two halves.
    void touchRecord() {
        touchOrEscape(kShortId);
        if (!compact_) return;
        dropRepeat();
        if (!fits(kCompactHalfLength)) {
            pos_ = length_;
            return;
        }
        fresh(++idx_);
        const uint8_t secondTimeByte = bytes_[pos_];
        touchOrEscape(kShortId);
        if (secondTimeByte == kUnusedHalf) giveBack();
    }

    // The format-07 decoder appends after Count and runs to the end of the
    // stream, or to its end marker; the stream goes on from there.
    void format07Block() {
        size_t position = pos_;
        state_.events.Count = idx_ - 1;
        // The block sees the stream's bytes only: its records never start
        // past them, whatever length its header claims.
        decodeFormat07(state_, std::span<const uint8_t>(bytes_, length_), position, length_, kFormat07IdMask, true);
        // Whatever the block held, the stream moves on.
        pos_ = std::max(position, pos_ + 1);
        idx_ = std::clamp(state_.events.Count, int32_t{1}, int32_t{ZV_MAX_EVENTS});
        state_.events.Count = idx_;
    }

    void dropRepeat() {
        if (suppress_ && idx_ > 1 && isRepeat(event(idx_), event(idx_ - 1))) giveBack();
    }

    LibraryState& state_;
    const uint8_t* bytes_;
    size_t length_;
    TouchTimes times_;
    fceNUVIgnoreDoubleTouch ignoreDoubleTouch_;

    size_t pos_ = 0;
    int32_t idx_ = 1;
    static constexpr int32_t kClearedRun = 64;
    int32_t cleared_ = 0;  // the slots up to here are cleared and not yet taken
    bool compact_ = false;
    bool suppress_ = false;
    // Hour, day with the year bits and month of compact times. Until the
    // first date escape they are zeros, which no valid time has, so such
    // touches are kept as invalid ones.
    std::array<uint8_t, 3> date_{};
};

}  // namespace

// Inlined whole, the decoder keeps its position and event index in
// registers; called apart, every byte it stores into the table could alias
// them, and each would be read back from memory.
[[gnu::flatten]] void decodeStream(LibraryState& state, std::span<const uint8_t> data) {
    // A stream longer than the largest raw download file is cut to it.
    const size_t length = std::min(data.size(), kLongestStream);
    if (length < 1) return;
    std::memmove(state.decodeBuffer, data.data(), length);
    StreamDecoder(state, length).run();
}

}  // namespace zorvik
