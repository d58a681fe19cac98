// A patrol reader on the simulated USB adapter, on virtual time, with a
// library state on its platform that reports to the test host's callbacks:
// a G3 reader, or a G2 reader behind the adapter's chip emulation.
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

class UsbReaderInstallation {
public:
    UsbReaderInstallation(const UsbReaderInstallation&) = delete;
    UsbReaderInstallation& operator=(const UsbReaderInstallation&) = delete;

    uint8_t open() { return startCommunication(*state); }
    kwsim::KwuFirmware& firmware() { return simulator.usbAdapter()->firmware(); }

    VirtualClock clock{0, 46368.375};
    kwsim::Simulator simulator;
    std::unique_ptr<LibraryState> state;

protected:
    // `reader` is the scenario's reader object under the adapter's `key`.
    UsbReaderInstallation(std::string_view key, nlohmann::json reader)
        : simulator(nlohmann::json{{"usbAdapter", {{key, std::move(reader)}}}}, clock),
          state(std::make_unique<LibraryState>(simulator.platform())) {
        HostCallbacks::reset();
        state->runtime.setApplicationPM(&HostCallbacks::pump);
        state->runtime.setDataShow(&HostCallbacks::show);
        state->downloader.model = ZV_MODEL_KWD;
        state->downloader.port = "COM1";
    }
    ~UsbReaderInstallation() { HostCallbacks::reset(); }
};

class G3Installation : public UsbReaderInstallation {
public:
    explicit G3Installation(nlohmann::json reader) : UsbReaderInstallation("reader", std::move(reader)) {}

    kwsim::G3Reader& reader() { return *simulator.g3Reader(); }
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
};

class G2Installation : public UsbReaderInstallation {
public:
    explicit G2Installation(nlohmann::json reader) : UsbReaderInstallation("g2Reader", std::move(reader)) {}

    kwsim::G2Reader& reader() { return *simulator.g2Reader(); }
};

}  // namespace zorvik::test
