/*
 * Builds a G3 reader's configuration from a scenario's reader object: factory settings that the
 * scenario may overwrite byte by byte, a clock and firmware, and event memory given as raw hex or
 * generated as a patrol. g3ReaderConfig builds the settings first and only then generates events
 * from them, so generated events follow the identifier mask and seconds flag of the final
 * settings, overrides included.
 */
#include "scenario/g3_reader_scenario.h"

#include <algorithm>
#include <random>

#include "foundation/crc.h"
#include "scenario/format07_encoder.h"
#include "scenario/scenario_values.h"

namespace kwsim {

namespace {

// Offsets into the settings memory; the serial sits there twice, as four BCD bytes from 08h and
// four binary bytes from 0Ch.
constexpr size_t kSerialBcd = 0x08;
constexpr size_t kSerialBinary = 0x0C;
constexpr size_t kDescription = 0x10;
constexpr size_t kDescriptionLength = 32;
constexpr size_t kMaxAddress = 0x30;
constexpr size_t kMaxCapacity = 0x32;
constexpr size_t kEeprom1024 = 0x65;
constexpr size_t kAntiVandalAddress = 0x66;
constexpr size_t kSetUp = 0x6B;
constexpr size_t kSeconds = 0x6D;
constexpr size_t kIdMask = 0x6E;
constexpr uint8_t kTouchIdMask = 0x0E;
constexpr uint8_t kCheckpointFamily = 0x01;
constexpr uint32_t kCheckpoints = 8;
constexpr double kMinutesPerDay = 24.0 * 60.0;
constexpr double kMostMinutesApart = 10.0;

// Keeps the last two decimal digits as packed BCD: 47 gives 0x47, 123 gives 0x23.
uint8_t bcdPair(uint32_t value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }

}  // namespace

std::array<uint8_t, G3Reader::kSettingsSize> g3FactorySettings(uint32_t serial, const std::string& description,
                                                               bool eeprom1024) {
    std::array<uint8_t, G3Reader::kSettingsSize> s{};
    // BCD pairs go most significant first and binary bytes least significant first: serial 100001
    // gives BCD 00 10 00 01 and binary A1 86 01 00.
    for (size_t i = 0; i < 4; ++i) {
        uint32_t pairValue = serial;
        for (size_t k = 0; k < 3 - i; ++k) pairValue /= 100;
        s[kSerialBcd + i] = bcdPair(pairValue % 100);
        s[kSerialBinary + i] = static_cast<uint8_t>(serial >> (8 * i));
    }
    // A longer description is cut to 32 bytes, a shorter one leaves zeros after it, and one of
    // exactly 32 bytes has no terminating zero.
    std::copy_n(description.begin(), std::min(description.size(), kDescriptionLength), s.begin() + kDescription);
    s[kMaxAddress] = eeprom1024 ? 0x02 : 0x01;  // 128 or 64 KiB: bits 16-23, then 8-15
    s[kMaxCapacity] = 0x1F;
    s[kMaxCapacity + 1] = 0x40;
    s[kEeprom1024] = eeprom1024 ? 1 : 0;
    s[kAntiVandalAddress] = 0xE0;
    s[kSetUp] = 1;
    s[kSeconds] = 1;
    s[kIdMask] = kTouchIdMask;
    return s;
}

std::vector<uint8_t> g3PatrolEvents(const std::array<uint8_t, G3Reader::kSettingsSize>& settings, double from,
                                    uint32_t touches, uint32_t seed) {
    // The standard fixes std::mt19937's output for a seed, so a seed always gives the same
    // checkpoints and gaps.
    std::mt19937 random(seed);
    std::vector<std::array<uint8_t, 8>> checkpoints;
    for (uint32_t k = 0; k < kCheckpoints; ++k) {
        // Family 01h, zero bytes 1-3, three random bytes 4-6 (the low byte of each draw) and the
        // CRC8 in byte 7.
        std::array<uint8_t, 8> id{kCheckpointFamily, 0, 0, 0, 0, 0, 0, 0};
        for (size_t i = 4; i < 7; ++i) id[i] = static_cast<uint8_t>(random());
        ID8 stored{};
        std::copy(id.begin(), id.end(), stored.bytes);
        id[7] = zorvik::crc8OfId(stored);
        checkpoints.push_back(id);
    }
    std::vector<Format07Entry> entries;
    double time = from;
    for (uint32_t t = 0; t < touches; ++t) {
        // A gap of 3..9 whole minutes plus 0..59 seconds, in days: 5 min 30 s adds 5/1440 +
        // 30/86400, about 0.00382. The ninth touch returns to the first checkpoint.
        time += (3 + random() % 7) / kMinutesPerDay + (random() % 60) / (kMinutesPerDay * 60.0);
        entries.emplace_back(Format07Touch{time, checkpoints[t % kCheckpoints]});
    }
    // The layout stays Marker; the mask and seconds flag come from the settings, so the bytes
    // match how those settings say they are read.
    Format07Start start;
    start.idMask = settings[kIdMask];
    start.secondsPresent = settings[kSeconds] != 0;
    return encodeFormat07(entries, start);
}

G3ReaderConfig g3ReaderConfig(const nlohmann::json& reader, const std::string& where, double now) {
    if (!reader.is_object()) scenario::fail(where, "expected an object");
    G3ReaderConfig config;
    config.firmware = static_cast<uint8_t>(scenario::numberOr(reader, "firmware", where, 0xFF, config.firmware));
    config.clock = reader.contains("clock") ? scenario::dateTime(reader["clock"], where + ".clock") : now;
    // A serial up to 99999999 fits the eight BCD digits of the settings.
    config.settings = g3FactorySettings(
        static_cast<uint32_t>(scenario::numberOr(reader, "serial", where, 99999999, 100001)),
        scenario::textOr(reader, "description", where, "G3 reader"), scenario::flagOr(reader, "eeprom1024", where, false));
    if (reader.contains("settings")) {
        const std::vector<uint8_t> bytes = scenario::hexBytes(reader["settings"], where + ".settings");
        if (bytes.size() > config.settings.size()) scenario::fail(where + ".settings", "at most 128 bytes");
        // Given bytes replace the factory settings from byte 0 on; with fewer than 128 the rest
        // keeps its factory values.
        std::copy(bytes.begin(), bytes.end(), config.settings.begin());
    }
    // Raw eventMemory wins when both keys are present.
    if (reader.contains("eventMemory")) {
        config.events = scenario::hexBytes(reader["eventMemory"], where + ".eventMemory");
    } else if (reader.contains("events")) {
        const nlohmann::json& events = reader["events"];
        const std::string at = where + ".events";
        // Each gap is under 10 minutes, so the default start, touches times 10 minutes before the
        // clock, keeps the last touch before it: 100 touches start 1000 minutes, about 0.694 days,
        // earlier.
        const auto touches = static_cast<uint32_t>(scenario::numberOr(events, "touches", at, 20000, 100));
        // By default the last touch comes before the clock's time.
        const double from = events.contains("from") ? scenario::dateTime(events["from"], at + ".from")
                                                    : config.clock - touches * kMostMinutesApart / kMinutesPerDay;
        const auto seed = static_cast<uint32_t>(scenario::numberOr(events, "seed", at, 0xFFFFFFFF, 1));
        // Encoder errors, such as a time outside 2000..2099, come back as scenario failures under
        // the events path.
        try {
            config.events = g3PatrolEvents(config.settings, from, touches, seed);
        } catch (const std::exception& error) {
            scenario::fail(at, error.what());
        }
    }
    // The limit applies to raw and generated event bytes alike.
    if (config.events.size() > G3Reader::kMaxEvents) scenario::fail(where, "more event bytes than the reader holds");
    return config;
}

}  // namespace kwsim
