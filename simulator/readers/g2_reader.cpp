#include "readers/g2_reader.h"

#include <algorithm>
#include <optional>
#include <span>

#include "foundation/crc.h"
#include "foundation/date_time.h"

namespace kwsim {

namespace {

constexpr size_t kPageSize = EmulatedChip::kPageSize;
constexpr uint16_t kDataStart = kPageSize;
constexpr size_t kEndAddressOffset = 3;
constexpr size_t kMaxAddressOffset = 5;
constexpr size_t kKeyOffset = 7;
constexpr size_t kTimeOffset = 22;
constexpr size_t kCrcOffset = kPageSize - 2;

constexpr uint8_t kKeyTransfer = 0x00;
constexpr uint8_t kKeyCopy = 0xAA;
constexpr uint8_t kKeyTime = 0x5A;

bool isDataChip(const Rom& rom) { return rom[0] == 0x0A || rom[0] == 0x0C; }

uint16_t le16(std::span<const uint8_t> page, size_t offset) {
    return static_cast<uint16_t>(page[offset] | page[offset + 1] << 8);
}

void putLe16(std::span<uint8_t> page, size_t offset, uint16_t value) {
    page[offset] = static_cast<uint8_t>(value);
    page[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A standard info page the reader trusts: signature and CRC16.
bool isInfoPage(std::span<const uint8_t> page) {
    return page.size() == kPageSize && page[0] == 'K' && page[1] == 'W' && page[2] == 'C' &&
           zorvik::crc16(page.first(kCrcOffset)) == le16(page, kCrcOffset);
}

int bcd(uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// The seven-byte time of a time chip's page.
std::optional<double> timeOfPage(std::span<const uint8_t> page) {
    const auto t = page.subspan(kTimeOffset, 7);
    return zorvik::encodeDateTime(2000 + bcd(t[6]), bcd(t[5] & 0x1F), bcd(t[3] & 0x3F), bcd(t[2] & 0x3F),
                                  bcd(t[1] & 0x7F), bcd(t[0] & 0x7F), 0);
}

}  // namespace

G2Reader::G2Reader(zorvik::Clock& clock, G2ReaderConfig config) : clock_(clock), config_(std::move(config)) {
    if (config_.clock != 0.0) offset_ = config_.clock - clock_.now();
}

double G2Reader::clockNow() const { return clock_.now() + offset_; }

void G2Reader::touch(EmulatedChip& chip) {
    const Rom rom = chip.readRom();
    if (isDataChip(rom)) {
        const std::vector<uint8_t> page = chip.read(0, kPageSize);
        if (isInfoPage(page) && page[kKeyOffset] == kKeyTime) {
            if (const std::optional<double> time = timeOfPage(page)) offset_ = *time - clock_.now();
            return;
        }
    }
    config_.entries.push_back(Touch{clockNow(), std::vector<uint8_t>(rom.begin() + 1, rom.begin() + 1 + kIdentifierBytes)});
}

void G2Reader::dump(EmulatedChip& chip) {
    if (!isDataChip(chip.readRom())) return;
    std::vector<uint8_t> header = chip.read(0, kPageSize);
    if (!isInfoPage(header) || (header[kKeyOffset] != kKeyTransfer && header[kKeyOffset] != kKeyCopy)) return;
    if (config_.entries.empty()) return;

    std::vector<uint8_t> data = encodeStream({ReaderRound{config_.serial, clockNow(), config_.form, config_.entries}});
    data.push_back(kEndMark);
    // A chip too small for everything gets what fits.
    const size_t end = std::min<size_t>(le16(header, kMaxAddressOffset), EmulatedChip::kMemorySize);
    data.resize(std::min(data.size(), end > kDataStart ? end - kDataStart : 0));
    for (size_t offset = 0; offset < data.size(); offset += kPageSize) {
        const size_t length = std::min(kPageSize, data.size() - offset);
        chip.write(static_cast<uint16_t>(kDataStart + offset), std::span<const uint8_t>(data).subspan(offset, length));
    }
    putLe16(header, kEndAddressOffset, static_cast<uint16_t>(kDataStart + data.size()));
    putLe16(header, kCrcOffset, zorvik::crc16(std::span<const uint8_t>(header).first(kCrcOffset)));
    chip.write(0, header);
    if (header[kKeyOffset] == kKeyTransfer) config_.entries.clear();
}

}  // namespace kwsim
