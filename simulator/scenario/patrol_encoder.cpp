#include "scenario/patrol_encoder.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "foundation/bcd_time.h"
#include "foundation/date_time.h"

namespace kwsim {

namespace {

constexpr uint8_t kFullHeader = 0xA5;
constexpr uint8_t kCompactHeader = 0xFE;
constexpr uint8_t kOneByte = 0xBB;
constexpr uint8_t kWideTouch = 0xFA;
constexpr uint8_t kDateEscape = 0xF0;
constexpr uint8_t kUnused = 0xFF;
// What a compact time byte equal to a marker becomes at the start of a record.
constexpr uint8_t kFullHeaderSubstitute = 0xFC;
constexpr uint8_t kOneByteSubstitute = 0xFD;

constexpr std::size_t kShortIdLength = 3;
constexpr std::size_t kWideIdLength = 6;

using Half = std::array<uint8_t, 4>;
// Hour, day with the year bits, month: the escape's bytes after 0xF0.
using EscapeDate = std::array<uint8_t, 3>;

// A touch time in the shapes the stream needs.
struct StreamTime {
    std::array<uint8_t, 5> bcd;
    uint8_t compact;  // minute << 2 | second / 15

    EscapeDate escapeDate() const {
        // The five-byte month byte carries the weekday in bits 7-5; the
        // escape holds the month alone.
        return {bcd[2], bcd[3], static_cast<uint8_t>(bcd[4] & 0x1F)};
    }
};

StreamTime streamTime(double value) {
    const std::optional<zorvik::CivilDateTime> civil = zorvik::decodeDateTime(value);
    if (!civil) throw std::invalid_argument("time is not a date-time value");
    StreamTime t{};
    zorvik::encodeBcdTime5(value, t.bcd.data());
    t.compact = static_cast<uint8_t>(civil->minute << 2 | civil->second / 15);
    return t;
}

// Writes the records of the stream, tracking what the decoder will know at
// each point: the form it reads records in, its current date and whether a
// compact record waits for its second half.
class StreamWriter {
public:
    void header(const ReaderRound& round) {
        closeRecord();
        const StreamTime t = streamTime(round.transferTime);
        beginRecord();
        out_.push_back(round.form == RecordForm::Full ? kFullHeader : kCompactHeader);
        append(t.bcd);
        for (int shift = 0; shift < 32; shift += 8) {
            out_.push_back(static_cast<uint8_t>(round.readerSerial >> shift));
        }
        form_ = round.form;
        date_.reset();
    }

    void touch(const Touch& touch) {
        const StreamTime t = streamTime(touch.time);
        if (touch.id.size() == kWideIdLength) {
            wideTouch(t, touch.id);
        } else if (touch.id.size() != kShortIdLength) {
            throw std::invalid_argument("checkpoint identifier is neither 3 nor 6 bytes long");
        } else if (form_ == RecordForm::Full) {
            // A BCD second (0x00..0x59) never looks like a marker.
            beginRecord();
            append(t.bcd);
            append(touch.id);
        } else {
            enterDate(t);
            half({t.compact, touch.id[0], touch.id[1], touch.id[2]});
        }
    }

    void oneByteRecord() {
        closeRecord();
        beginRecord();
        out_.push_back(kOneByte);
    }

    std::vector<uint8_t> finish() {
        closeRecord();
        return std::move(out_);
    }

private:
    void wideTouch(const StreamTime& t, const std::vector<uint8_t>& id) {
        enterDate(t);
        closeRecord();
        beginRecord();
        out_.push_back(kWideTouch);
        out_.push_back(t.compact);
        append(id);
        form_ = RecordForm::Compact;
    }

    // A date escape when the touch's date is not the decoder's current one.
    void enterDate(const StreamTime& t) {
        const EscapeDate date = t.escapeDate();
        if (date_ == date) return;
        if (form_ == RecordForm::Compact) {
            half({kDateEscape, date[0], date[1], date[2]});
        } else {
            // Only 0xFA records read compact times in full form.
            beginRecord();
            out_.push_back(kWideTouch);
            out_.push_back(kDateEscape);
            append(date);
            append(EscapeDate{kUnused, kUnused, kUnused});
            form_ = RecordForm::Compact;
        }
        date_ = date;
    }

    void half(const Half& h) {
        if (halfOpen_) {
            append(h);
            halfOpen_ = false;
            return;
        }
        Half first = h;
        first[0] = substitutedAtRecordStart(first[0]);
        beginRecord();
        append(first);
        halfOpen_ = true;
    }

    void closeRecord() {
        if (halfOpen_) half({kUnused, kUnused, kUnused, kUnused});
    }

    static uint8_t substitutedAtRecordStart(uint8_t timeByte) {
        if (timeByte == kFullHeader) return kFullHeaderSubstitute;
        if (timeByte == kOneByte) return kOneByteSubstitute;
        return timeByte;
    }

    void beginRecord() const {
        if (out_.size() >= kStreamDecodeLimit) {
            throw std::length_error("record would start beyond the decoded part of the stream");
        }
    }

    template <typename Bytes>
    void append(const Bytes& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> out_;
    RecordForm form_ = RecordForm::Full;  // a stream starts in full form
    std::optional<EscapeDate> date_;
    bool halfOpen_ = false;
};

}  // namespace

std::vector<uint8_t> encodeStream(const std::vector<ReaderRound>& rounds) {
    StreamWriter writer;
    for (const ReaderRound& round : rounds) {
        writer.header(round);
        for (const RoundEntry& entry : round.entries) {
            if (const Touch* touch = std::get_if<Touch>(&entry)) {
                writer.touch(*touch);
            } else {
                writer.oneByteRecord();
            }
        }
    }
    return writer.finish();
}

}  // namespace kwsim
