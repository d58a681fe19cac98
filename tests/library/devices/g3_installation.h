// A G3 reader on the simulated USB adapter, on virtual time, with a library
// state on its platform that reports to the test host's callbacks.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "chips/communication.h"
#include "foundation/library_state.h"
#include "library/support/host_callbacks.h"
#include "simulator.h"

namespace zorvik::test {

using G3Bytes = std::vector<uint8_t>;

// Bytes as the scenario's hex text (an "eventMemory", say).
inline std::string hex(const G3Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class G3Installation {
public:
    // `reader` is the scenario's reader object.
    explicit G3Installation(nlohmann::json reader)
        : simulator(nlohmann::json{{"usbAdapter", {{"reader", std::move(reader)}}}}, clock),
          state(std::make_unique<LibraryState>(simulator.platform())) {
        HostCallbacks::reset();
        state->runtime.setApplicationPM(&HostCallbacks::pump);
        state->runtime.setDataShow(&HostCallbacks::show);
        state->downloader.model = ZV_MODEL_KWD;
        state->downloader.port = "COM1";
    }
    ~G3Installation() { HostCallbacks::reset(); }
    G3Installation(const G3Installation&) = delete;
    G3Installation& operator=(const G3Installation&) = delete;

    uint8_t open() { return startCommunication(*state); }
    kwsim::G3Reader& reader() { return *simulator.g3Reader(); }
    kwsim::KwuFirmware& firmware() { return simulator.usbAdapter()->firmware(); }
    // The adapter's frames from the mark on, without the count-0 bytes that
    // fill the rest of each 101-byte request buffer.
    size_t mark() { return firmware().frameLog().requests().size(); }
    std::vector<G3Bytes> framesSince(size_t mark) {
        const auto all = firmware().frameLog().requests();
        std::vector<G3Bytes> out;
        for (size_t i = mark; i < all.size(); ++i) {
            if (all[i].size() > 1) out.push_back(all[i]);
        }
        return out;
    }
    bool logged(uint8_t code, std::string_view label) const {
        return state->runtime.log().full().find(std::string(label) + ": " + std::to_string(code) + " ") !=
               std::string::npos;
    }

    VirtualClock clock{0, 46368.375};
    kwsim::Simulator simulator;
    std::unique_ptr<LibraryState> state;
};

}  // namespace zorvik::test
