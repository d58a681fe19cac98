// The benchmarks' rig: one simulated adapter of a given model with one chip
// on its probe, on a virtual clock, and a library state opened on it as a
// host opens it. Operations are measured in virtual time, so the figures are
// the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>

#include "chips/chip_operations.h"
#include "chips/communication.h"
#include "devices/downloader_device.h"
#include "foundation/library_state.h"
#include "onewire/chips.h"
#include "simulator.h"

namespace bench {

using zorvik::LibraryState;

struct Figures {
    double seconds = 0;
    // Frames the host sent to a serial or USB adapter, 1-Wire conversations
    // (resets) on the 1-Wire driver adapter.
    size_t exchanges = 0;
    // Answers the adapter sent (one per frame, or one per page pair of a
    // stream); resets on the 1-Wire driver adapter.
    size_t answers = 0;
    bool ok = true;
};

class Rig {
public:
    // `master`: on model 3, the serial master ("ds2480b", "passive") the
    // library's serial 1-Wire driver runs on; none: the simulated driver.
    explicit Rig(uint8_t model, const char* chipType = "DS1996", const char* master = nullptr) : model_(model) {
        const char* adapter = model == ZV_MODEL_KWC ? "oneWireAdapter" : model == ZV_MODEL_KWD ? "usbAdapter" : "serialAdapter";
        nlohmann::json scenario;
        scenario["name"] = "bench";
        // On a serial master's one bus the chip comes after the adapter is
        // identified, as it must.
        scenario[adapter]["chips"] =
            nlohmann::json::array({{{"type", chipType}, {"name", kChipName}, {"attached", master == nullptr}}});
        if (master != nullptr) scenario[adapter]["master"] = master;
        // Models 1 and 5 are the same serial adapter; it tells them apart by
        // the model it answers.
        if (model == ZV_MODEL_KWA || model == ZV_MODEL_KWE) scenario[adapter]["hardwareModel"] = model;
        simulator_ = std::make_unique<kwsim::Simulator>(scenario, clock_);
        state_ = std::make_unique<LibraryState>(simulator_->platform());
        state_->downloader.model = model;
        state_->downloader.port = "COM1";
        state_->chip.TechInfo.PageLength = 32;
        opened_ = zorvik::startCommunication(*state_) == 0;
        // As a host does: the adapter's identity first, so that the search
        // on the 1-Wire driver adapter passes over the adapter's own chip.
        opened_ = opened_ && zorvik::downloaderGetNumber(*state_) == 0;
        if (master != nullptr)
            simulator_->probe(kwsim::Simulator::AdapterKind::OneWireDriver)->attach(*simulator_->device(kChipName));
        opened_ = opened_ && zorvik::findChipOnAdapter(*state_) == 0;
    }

    bool opened() const { return opened_; }

    LibraryState& state() { return *state_; }

    // Puts bytes straight into the chip's memory, as a reader or the
    // desktop would have written them before the chip reaches the probe.
    bool loadChip(uint32_t offset, std::span<const uint8_t> bytes) {
        auto* chip = dynamic_cast<kwsim::MemoryChip*>(simulator_->device(kChipName));
        if (chip == nullptr || offset + bytes.size() > chip->memory().size()) return false;
        chip->load(offset, bytes);
        return true;
    }

    // One whole-chip operation.
    template <class Operation>
    Figures measureOnce(Operation&& operation) {
        const Mark start = mark();
        Figures figures;
        figures.ok = operation(*state_) == 0;
        finish(start, figures);
        return figures;
    }

    // The operation on every page of the chip.
    template <class Operation>
    Figures measure(Operation&& operation) {
        const Mark start = mark();
        Figures figures;
        for (uint16_t page = 0; page < kPages && figures.ok; ++page) figures.ok = operation(*state_, page) == 0;
        finish(start, figures);
        return figures;
    }

    static constexpr uint16_t kPages = 256;

private:
    static constexpr const char* kChipName = "probe";

    struct Mark {
        uint64_t micros;
        size_t exchanges;
        size_t answers;
    };

    Mark mark() { return {clock_.elapsedMicros(), exchanges(), answers()}; }

    void finish(const Mark& start, Figures& figures) {
        figures.seconds = static_cast<double>(clock_.elapsedMicros() - start.micros) / 1e6;
        figures.exchanges = exchanges() - start.exchanges;
        figures.answers = answers() - start.answers;
    }

    size_t resets() {
        size_t count = 0;
        for (const kwsim::BusEvent& e : simulator_->probe(kwsim::Simulator::AdapterKind::OneWireDriver)->events())
            count += e.kind == kwsim::BusEvent::Kind::Reset ? 1 : 0;
        return count;
    }

    kwsim::AdapterFirmware& firmware() {
        return model_ == ZV_MODEL_KWD ? static_cast<kwsim::AdapterFirmware&>(simulator_->usbAdapter()->firmware())
                                      : static_cast<kwsim::AdapterFirmware&>(simulator_->serialAdapter()->firmware());
    }

    size_t exchanges() { return model_ == ZV_MODEL_KWC ? resets() : firmware().frameLog().requests().size(); }
    size_t answers() { return model_ == ZV_MODEL_KWC ? resets() : firmware().frameLog().responses().size(); }

    uint8_t model_;
    zorvik::VirtualClock clock_{0, 46368.375};
    std::unique_ptr<kwsim::Simulator> simulator_;
    std::unique_ptr<LibraryState> state_;
    bool opened_ = false;
};

}  // namespace bench
