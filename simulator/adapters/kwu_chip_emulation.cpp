// The USB adapter's commands for G2 readers: the chip it poses as and the
// blocks of a download (see adapters/chip_emulation.h).
#include <algorithm>

#include "adapters/kwu_firmware.h"

namespace kwsim {

namespace {

enum Command : uint8_t {
    kEmulateTouch = 0xD4,
    kEmulateDataChip = 0xD5,
    kLoadIdentity = 0xD9,
    kLoadPage = 0xDA,
};

}  // namespace

std::optional<Reply> KwuFirmware::emulationCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args) {
    const FaultPoint at{frame, command, std::nullopt, std::nullopt};
    // Only a reader that touches chips (a G2) takes notice of the emulation.
    auto* reader = dynamic_cast<EmulatedChipReader*>(reader_);
    EmulatedChip& chip = emulation_.chip();
    switch (command) {
        case kLoadIdentity:
            return answer(at, 1, args, exactly(8), [&](std::span<uint8_t>, const FaultHits&) {
                Rom rom{};
                std::copy(args.begin(), args.end(), rom.begin());
                chip.setIdentity(rom);
            });
        case kLoadPage:
            return answer(at, 1, args, exactly(EmulatedChip::kPageSize), [&](std::span<uint8_t>, const FaultHits&) {
                chip.setPage0(args.first<EmulatedChip::kPageSize>());
            });
        case kEmulateTouch:
            return answer(at, 1, args, exactly(0), [&](std::span<uint8_t>, const FaultHits&) {
                if (reader != nullptr) reader->touch(chip);
            });
        case kEmulateDataChip:
            return answer(at, 1, args, exactly(0),
                          [&](std::span<uint8_t>, const FaultHits&) { emulation_.download(reader, frame); });
        default:
            return std::nullopt;
    }
}

Reply KwuFirmware::emulationBlock() {
    uint32_t index = 0;
    const ChipEmulation::Block block = emulation_.nextBlock(index);
    const FaultPoint at{emulation_.streamFrame(), kEmulateDataChip, index, std::nullopt};
    return answer(at, block.size(), {}, exactly(0), [&](std::span<uint8_t> out, const FaultHits& hits) {
        std::copy(block.begin(), block.end(), out.begin());
        const auto address = static_cast<uint16_t>((block[1] | block[2] << 8) + hits.total(FaultKind::WrongAddress));
        out[1] = static_cast<uint8_t>(address);
        out[2] = static_cast<uint8_t>(address >> 8);
    });
}

}  // namespace kwsim
