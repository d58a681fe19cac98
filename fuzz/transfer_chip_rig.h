// A transfer chip holding a night of rounds on a simulated adapter, for the
// fuzz targets of the adapters' answers.
#pragma once

#include <cstdint>
#include <optional>

#include "fuzz/garbled_answers.h"
#include "library/chips/chip_installation.h"
#include "library/chips/night_stream.h"
#include "scenario/info_page.h"

namespace zorvik::fuzz {

// A transfer chip on a simulated adapter: page 0 holds a standard info page, and the pages after
// it hold a generated stream of rounds.
struct TransferChipRig {
    // The KWD model gets an empty JSON object; any other model has its number passed as
    // "hardwareModel".
    TransferChipRig(uint8_t model, bool ds1977)
        : installation(model, {{"type", ds1977 ? "DS1977" : "DS1996"}},
                       model == ZV_MODEL_KWD ? nlohmann::json::object() : nlohmann::json{{"hardwareModel", model}}) {
        // DS1977 pages are 64 bytes and DS1996 pages 32, so the stream starts right after page 0.
        const uint8_t pageLength = ds1977 ? 64 : 32;
        const std::vector<uint8_t> stream = test::nightStream(4711, 60);
        // The end address is the page length plus the stream length; the highest address is 0x7FC0
        // for a DS1977 and 0x2000 for a DS1996.
        installation.chip().load(0, kwsim::standardInfoPage(pageLength, kwsim::kPurposeTransfer,
                                                            static_cast<uint16_t>(pageLength + stream.size()),
                                                            ds1977 ? 0x7FC0 : 0x2000, std::nullopt));
        installation.chip().load(pageLength, stream);
    }

    void touchAndDownload() {
        fuzz::touchAndDownload(*installation.state, [this] { return installation.open(); });
    }

    test::ChipInstallation installation;
};

}  // namespace zorvik::fuzz
