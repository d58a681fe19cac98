#include "devices/g3_settings.h"

#include <algorithm>

#include "foundation/precondition.h"

namespace zorvik {

namespace {

constexpr std::size_t kDescriptionLength = 32;
constexpr std::size_t kAntiVandalEntries = 8;
constexpr uint8_t kDataChipAllowed = 0x1F;

// Readers of the block's fields by their byte order.
class SettingsReader {
public:
    explicit SettingsReader(std::span<const uint8_t> block) : b_(block) {}

    uint8_t byte(std::size_t at) const { return b_[at]; }
    zvBool flag(std::size_t at) const { return b_[at] != 0 ? 1 : 0; }
    uint16_t le16(std::size_t at) const { return static_cast<uint16_t>(b_[at] | b_[at + 1] << 8); }
    uint16_t be16(std::size_t at) const { return static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]); }
    uint32_t le24(std::size_t at) const { return le16(at) | static_cast<uint32_t>(b_[at + 2]) << 16; }
    uint32_t be24(std::size_t at) const { return static_cast<uint32_t>(b_[at]) << 16 | be16(at + 1); }
    uint32_t le32(std::size_t at) const { return le16(at) | static_cast<uint32_t>(le16(at + 2)) << 16; }
    // Addresses stored as their bits 16-23 and 8-15: always a multiple of 256.
    uint32_t pageAddress(std::size_t at) const { return static_cast<uint32_t>(be16(at)) << 8; }

private:
    std::span<const uint8_t> b_;
};

}  // namespace

void decodeSettingsBlock(rSensor& sensor, std::span<const uint8_t> block, bool readerAttached) {
    require(block.size() >= kG3SettingsSize, "G3_DecodeInternalEEPROM too small input buffer.");
    const SettingsReader r(block);

    if (!readerAttached) {
        sensor.Firmware = r.byte(0x00);
        sensor.UsedBytes = r.le16(0x08);
    }
    sensor.Serial = static_cast<int64_t>(r.le32(0x0C));
    sensor.Description[0] = static_cast<uint8_t>(kDescriptionLength);
    std::copy_n(block.begin() + 0x10, kDescriptionLength, sensor.Description + 1);

    sensor.MaxAddress = r.pageAddress(0x30);
    sensor.MaxCapacity = r.be16(0x32);
    sensor.Battery = r.byte(0x34);
    sensor.Touch = r.le24(0x35);
    sensor.TransferChip = r.le16(0x38);
    sensor.TransferKWD = r.le16(0x3A);
    sensor.WakeUps = r.le16(0x3C);
    sensor.LowTemparatureSTOP = r.byte(0x3E);
    sensor.HighTemperatureSTOP = r.byte(0x3F);
    for (std::size_t k = 0; k < kAntiVandalEntries; ++k) {
        sensor.AntiVandal[k] = r.byte(0x40 + 4 * k);
        sensor.AntiVandalCount[k] = r.le16(0x41 + 4 * k);
    }
    sensor.AntiVandalPoints = r.le16(0x60);
    sensor.AntiVandalMaxPoints = r.be16(0x62);
    sensor.AntiVandalQuarantieLost = r.flag(0x64);
    sensor.EEPROM1024 = r.byte(0x65) == 1 ? 1 : 0;
    sensor.AntiVandalAddress = r.be16(0x66);
    sensor.Quorvan = r.be24(0x68);
    sensor.Lock = r.byte(0x6C);
    sensor.Seconds = r.flag(0x6D);
    sensor.UseBitsID = r.byte(0x6E);
    sensor.DataChip = r.byte(0x6F) == kDataChipAllowed ? 1 : 0;
    sensor.LowCapacityAddress = r.pageAddress(0x70);
    sensor.LowCapacityCount = r.be16(0x72);
    sensor.Volume = r.byte(0x74);
    sensor.KeypadDigits = r.byte(0x75);
    sensor.LowTemperatureWarning = r.byte(0x76);
    sensor.HighTemperatureWarning = r.byte(0x77);
}

}  // namespace zorvik
