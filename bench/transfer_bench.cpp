// transfer-bench: reads and writes a whole DS1996 through each adapter model
// on the simulator and prints the duration the hardware would take and the
// number of exchanges it needs (frames to a serial or USB adapter, 1-Wire
// conversations on the 1-Wire driver adapter). The figures come from virtual
// time, so they are the same on every machine.
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>

#include "chips/chip_operations.h"
#include "chips/communication.h"
#include "foundation/library_state.h"
#include "simulator.h"

namespace {

using zorvik::LibraryState;

constexpr uint16_t kPages = 256;

struct Figures {
    double seconds = 0;
    size_t exchanges = 0;
    bool ok = true;
};

class Rig {
public:
    explicit Rig(uint8_t model, const char* chipType = "DS1996") : model_(model) {
        const char* adapter = model == ZV_MODEL_KWC ? "oneWireAdapter" : model == ZV_MODEL_KWD ? "usbAdapter" : "serialAdapter";
        nlohmann::json scenario;
        scenario["name"] = "bench";
        scenario[adapter]["chips"] = nlohmann::json::array({{{"type", chipType}}});
        simulator_ = std::make_unique<kwsim::Simulator>(scenario, clock_);
        state_ = std::make_unique<LibraryState>(simulator_->platform());
        state_->downloader.model = model;
        state_->downloader.port = "COM1";
        state_->chip.TechInfo.PageLength = 32;
        opened_ = zorvik::startCommunication(*state_) == 0;
        // As a host does: the adapter's identity first, so that the search
        // on the 1-Wire driver adapter passes over the adapter's own chip.
        const uint8_t identified = model == ZV_MODEL_KWC ? state_->kwc.identifyAdapter()
                                   : model == ZV_MODEL_KWD ? state_->kwu.identifyAdapter()
                                                           : state_->kwa.identifyAdapter();
        const uint8_t found = model == ZV_MODEL_KWC ? state_->kwc.findChip()
                              : model == ZV_MODEL_KWD ? state_->kwu.findChip()
                                                      : state_->kwau.findChip();
        opened_ = opened_ && identified == 0 && found == 0;
    }

    bool opened() const { return opened_; }

    LibraryState& state() { return *state_; }

    // One whole-chip operation.
    template <class Operation>
    Figures measureOnce(Operation&& operation) {
        const uint64_t startMicros = clock_.elapsedMicros();
        const size_t startExchanges = exchanges();
        Figures figures;
        figures.ok = operation(*state_) == 0;
        figures.seconds = static_cast<double>(clock_.elapsedMicros() - startMicros) / 1e6;
        figures.exchanges = exchanges() - startExchanges;
        return figures;
    }

    template <class Operation>
    Figures measure(Operation&& operation) {
        const uint64_t startMicros = clock_.elapsedMicros();
        const size_t startExchanges = exchanges();
        Figures figures;
        for (uint16_t page = 0; page < kPages && figures.ok; ++page) figures.ok = operation(*state_, page) == 0;
        figures.seconds = static_cast<double>(clock_.elapsedMicros() - startMicros) / 1e6;
        figures.exchanges = exchanges() - startExchanges;
        return figures;
    }

private:
    size_t exchanges() {
        if (model_ == ZV_MODEL_KWC) {
            size_t resets = 0;
            for (const kwsim::BusEvent& e : simulator_->probe(kwsim::Simulator::AdapterKind::OneWireDriver)->events())
                resets += e.kind == kwsim::BusEvent::Kind::Reset ? 1 : 0;
            return resets;
        }
        auto& firmware = model_ == ZV_MODEL_KWD
                             ? static_cast<kwsim::AdapterFirmware&>(simulator_->usbAdapter()->firmware())
                             : static_cast<kwsim::AdapterFirmware&>(simulator_->serialAdapter()->firmware());
        return firmware.frameLog().requests().size();
    }

    uint8_t model_;
    zorvik::VirtualClock clock_{0, 46368.375};
    std::unique_ptr<kwsim::Simulator> simulator_;
    std::unique_ptr<LibraryState> state_;
    bool opened_ = false;
};

uint8_t readPage(LibraryState& s, uint16_t page) {
    std::array<uint8_t, 32> buffer{};
    return s.downloader.model == ZV_MODEL_KWC ? s.kwc.readPage(page, buffer.data()) : s.kwau.readPage(page, buffer);
}

uint8_t writePage(LibraryState& s, uint16_t page) {
    std::array<uint8_t, 32> buffer{};
    std::iota(buffer.begin(), buffer.end(), static_cast<uint8_t>(page));
    return s.downloader.model == ZV_MODEL_KWC ? s.kwc.writePage(page, buffer.data()) : s.kwau.writePage(page, buffer);
}

void row(const char* adapter, const char* operation, const Figures& f, const char* unit) {
    std::printf("%-28s %-14s %10.2f s %8zu %s%s\n", adapter, operation, f.seconds, f.exchanges, unit,
                f.ok ? "" : "  (FAILED)");
}

}  // namespace

int main() {
    std::printf("Whole DS1996 (%u pages of 32 bytes), simulated time\n\n", kPages);
    std::printf("%-28s %-14s %12s %8s\n", "adapter", "", "duration", "exchanges");
    struct Model {
        uint8_t code;
        const char* name;
        const char* unit;
    };
    int failures = 0;
    for (const Model& m : {Model{ZV_MODEL_KWA, "model 1/5, serial adapter", "frames"},
                           Model{ZV_MODEL_KWC, "model 3, 1-Wire driver", "resets"},
                           Model{ZV_MODEL_KWD, "model 7, USB adapter", "frames"}}) {
        Rig rig(m.code);
        if (!rig.opened()) {
            std::printf("%-28s cannot open the simulated adapter\n", m.name);
            ++failures;
            continue;
        }
        const Figures read = rig.measure(readPage);
        const Figures write = rig.measure(writePage);
        row(m.name, "read", read, m.unit);
        row(m.name, "write", write, m.unit);
        failures += (read.ok && write.ok) ? 0 : 1;
    }

    // Whole-chip operations of the dispatcher: a verified raw download (three
    // reads per page) and the destructive data-chip test (four patterns
    // written and read back).
    std::printf("\nWhole-chip operations, simulated time\n\n");
    for (const Model& m : {Model{ZV_MODEL_KWA, "model 1/5, serial adapter", "frames"},
                           Model{ZV_MODEL_KWC, "model 3, 1-Wire driver", "resets"},
                           Model{ZV_MODEL_KWD, "model 7, USB adapter", "frames"}}) {
        for (const char* chip : {"DS1995", "DS1996", "DS1977"}) {
            // The 1-Wire driver adapter has no DS1977 page access.
            if (m.code == ZV_MODEL_KWC && std::string(chip) == "DS1977") continue;
            Rig rig(m.code, chip);
            if (!rig.opened() || zorvik::chipTouch(rig.state()) != 0) {
                std::printf("%-28s %s: cannot reach the chip\n", m.name, chip);
                ++failures;
                continue;
            }
            // The data-chip test and the download cover the chip's memory;
            // on a DS1977 they stop below the password page.
            const std::string test = std::string(chip) + " test";
            const Figures tested = rig.measureOnce([](LibraryState& s) { return zorvik::chipTestDataChip(s); });
            const std::string download = std::string(chip) + " download";
            const Figures raw = rig.measureOnce([](LibraryState& s) {
                int32_t count = 0;
                return zorvik::chipRawDownload(s, -1, count);
            });
            row(m.name, test.c_str(), tested, m.unit);
            row(m.name, download.c_str(), raw, m.unit);
            failures += (raw.ok && tested.ok) ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}
