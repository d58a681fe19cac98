// transfer-bench: reads and writes a whole DS1996 through each adapter model
// on the simulator and prints the duration the hardware would take and the
// number of exchanges it needs (frames to a serial or USB adapter, 1-Wire
// conversations on the 1-Wire driver adapter). The figures come from virtual
// time, so they are the same on every machine.
#include <array>
#include <cstdio>
#include <numeric>
#include <string>

#include "chips/chip_operations.h"
#include "sim_rig.h"

namespace {

using bench::Figures;
using bench::Rig;
using zorvik::LibraryState;

constexpr uint16_t kPages = Rig::kPages;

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
