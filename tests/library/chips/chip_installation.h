// A simulated installation for the chip-operation tests: the adapter of one
// model with one chip on its probe, on virtual time, and a library state on
// its platform that reports to the test host's callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "chips/communication.h"
#include "devices/downloader_device.h"
#include "foundation/library_state.h"
#include "library/support/host_callbacks.h"
#include "onewire/chips.h"
#include "simulator.h"

namespace zorvik::test {

// The name the installation gives its chip.
inline constexpr const char* kChipName = "chip";

class ChipInstallation {
public:
    // `chip` is the scenario's chip object (type, faults, ...); `adapter`
    // the adapter's own scenario keys.
    ChipInstallation(uint8_t model, nlohmann::json chip, nlohmann::json adapter = nlohmann::json::object())
        : simulator(scenarioFor(model, std::move(chip), std::move(adapter)), clock),
          state(std::make_unique<LibraryState>(simulator.platform())) {
        HostCallbacks::reset();
        state->runtime.setDataShow(&HostCallbacks::show);
        state->downloader.model = model;
        state->downloader.port = "COM1";
    }
    ~ChipInstallation() { HostCallbacks::reset(); }
    ChipInstallation(const ChipInstallation&) = delete;
    ChipInstallation& operator=(const ChipInstallation&) = delete;

    // Opens the adapter and identifies it, as a host does before it touches
    // chips: the 1-Wire driver's search meets the adapter's own chip and
    // passes it by its identifier.
    uint8_t open() {
        if (const uint8_t s = startCommunication(*state)) return s;
        return downloaderGetNumber(*state);
    }

    kwsim::MemoryChip& chip() { return dynamic_cast<kwsim::MemoryChip&>(*simulator.device(kChipName)); }
    std::span<const uint8_t> chipPage(size_t page, size_t pageLength) {
        return chip().memory().subspan(page * pageLength, pageLength);
    }

    // The firmware of the serial or USB adapter (none on the 1-Wire driver
    // adapter).
    kwsim::AdapterFirmware* adapterFirmware() {
        if (simulator.serialAdapter() != nullptr) return &simulator.serialAdapter()->firmware();
        if (simulator.usbAdapter() != nullptr) return &simulator.usbAdapter()->firmware();
        return nullptr;
    }

    std::string log() const { return state->runtime.log().full(); }
    // Whether a failure "label: code" was logged.
    bool logged(uint8_t code, std::string_view label) const {
        return log().find(std::string(label) + ": " + std::to_string(code) + " ") != std::string::npos;
    }

    VirtualClock clock;
    kwsim::Simulator simulator;
    std::unique_ptr<LibraryState> state;

private:
    static nlohmann::json scenarioFor(uint8_t model, nlohmann::json chip, nlohmann::json adapter) {
        chip["name"] = kChipName;
        adapter["chips"] = nlohmann::json::array({chip});
        switch (model) {
            case ZV_MODEL_KWC: return {{"oneWireAdapter", adapter}};
            case ZV_MODEL_KWD: return {{"usbAdapter", adapter}};
            default: return {{"serialAdapter", adapter}};
        }
    }
};

}  // namespace zorvik::test
