// A second-generation patrol reader on the USB adapter. It speaks no command
// protocol: it touches the chips the adapter emulates, as it touches any
// chip on a round.
//
// - A touch of a time chip (a DS1995/DS1996 whose page 0 is a standard
//   info page with key 5Ah and a good CRC16) sets the reader's clock to the
//   page's seven-byte time (bytes 22-28: second, minute, hour, day, day of
//   week, month, year in the century, all BCD).
// - A touch of any other chip is recorded as a checkpoint touch at the
//   reader's clock, with the ROM's first three serial bytes in wire order
//   as its identifier.
// - Offered a data chip for download (a DS1995/DS1996 whose page 0 is a
//   transfer or copy chip's info page with a good CRC16), a reader with
//   data writes the stream kwsim::encodeStream makes of its header (serial
//   number, the clock at the dump) and what it recorded, then one end mark
//   FFh, page by page from address 32. Last it rewrites page 0 with the end
//   address (32 + the bytes written, end mark included) and a new CRC16.
//   Into a transfer chip it hands its data over and forgets them; into a
//   copy chip it keeps them. A reader without data writes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "adapters/chip_emulation.h"
#include "adapters/kwu_firmware.h"
#include "platform/clock.h"
#include "scenario/patrol_encoder.h"

namespace kwsim {

struct G2ReaderConfig {
    uint32_t serial = 200101;
    // The answer to D0h; anything but 3 is a G2, and readers answer 1.
    uint8_t generation = 1;
    RecordForm form = RecordForm::Full;
    // What the reader's clock shows when it is made; 0: the wall time.
    double clock = 0.0;
    // What it recorded since its data were last handed over.
    std::vector<RoundEntry> entries;
};

class G2Reader final : public AttachedReader, public EmulatedChipReader {
public:
    static constexpr size_t kIdentifierBytes = 3;
    static constexpr uint8_t kEndMark = 0xFF;

    G2Reader(zorvik::Clock& clock, G2ReaderConfig config);

    uint8_t generation() const override { return config_.generation; }
    void touch(EmulatedChip& chip) override;
    void dump(EmulatedChip& chip) override;

    // The time the reader's clock shows now.
    double clockNow() const;
    uint32_t serial() const { return config_.serial; }
    RecordForm form() const { return config_.form; }
    const std::vector<RoundEntry>& entries() const { return config_.entries; }

private:
    zorvik::Clock& clock_;
    G2ReaderConfig config_;
    double offset_ = 0.0;  // the reader's clock minus the wall time
};

}  // namespace kwsim
