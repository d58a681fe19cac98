// kwsim-demo: opens every adapter of a simulated installation the way the
// library does for a host, and shows what it finds: the adapter's identity,
// the chip on its probe, the chip's info page and the first patrol records.
//
//   kwsim-demo [--scenario demo|FILE] [--model 1|3|5|7]...
//
// The built-in "demo" installation runs on real time, so the adapters take
// as long to power up and to read as the hardware would.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "chips/chip_operations.h"
#include "chips/communication.h"
#include "devices/downloader_device.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/library_state.h"
#include "simulator.h"

namespace {

using zorvik::LibraryState;

const char* adapterName(uint8_t model) {
    switch (model) {
        case ZV_MODEL_KWA: return "Adapter KWA (serial)";
        case ZV_MODEL_KWC: return "Adapter KWC (1-Wire driver)";
        case ZV_MODEL_KWE: return "Adapter KWE (serial)";
        default: return "Adapter KWD (USB)";
    }
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void hexDump(const std::vector<uint8_t>& bytes, size_t count) {
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        if (i % 16 == 0) std::printf("      ");
        std::printf("%02X%s", bytes[i], (i % 16 == 15 || i + 1 == count) ? "\n" : " ");
    }
}

// One page through the transports of the selected model.
uint8_t readPage(LibraryState& s, uint16_t page, std::array<uint8_t, 32>& buffer) {
    if (s.downloader.model == ZV_MODEL_KWC) return s.kwc.readPage(page, buffer.data());
    return s.kwau.readPage(page, buffer);
}

int show(LibraryState& s, uint8_t model) {
    std::printf("\n== %s, model %u", adapterName(model), model);
    if (model != ZV_MODEL_KWD) std::printf(", port %s", s.downloader.port.c_str());
    std::printf("\n");
    s.downloader.model = model;
    auto started = std::chrono::steady_clock::now();
    if (const uint8_t status = zorvik::startCommunication(s)) {
        std::printf("   cannot open: %s\n", s.runtime.log().latest().c_str());
        return status;
    }
    std::printf("   opened in %.1f s%s\n", seconds(started),
                model == ZV_MODEL_KWC ? "" : " (the adapter is powered down and up again)");

    uint8_t status = zorvik::downloaderGetNumber(s);
    if (status == 0) std::printf("   adapter identity  %s\n", zorvik::id8ToStrWide(s.downloader.id).c_str());

    status = zorvik::findChipOnAdapter(s);
    if (status != 0) {
        std::printf("   no chip: %s\n", s.runtime.log().latest().c_str());
        zorvik::closeCommunication(s);
        return status;
    }
    std::printf("   chip on the probe %s (family %02X)\n", zorvik::id8ToStrWide(s.chip.ID).c_str(), s.chip.ID.bytes[0]);

    s.chip.TechInfo.PageLength = 32;
    std::array<uint8_t, 32> page{};
    if ((status = readPage(s, 0, page)) != 0) {
        std::printf("   info page unreadable: %s\n", s.runtime.log().latest().c_str());
        zorvik::closeCommunication(s);
        return status;
    }
    const unsigned end = page[3] | (page[4] << 8);
    const unsigned maxAddress = page[5] | (page[6] << 8);
    const bool transfer = std::memcmp(page.data(), "KWC", 3) == 0 && page[7] == 0x00;
    std::printf("   info page         \"%.3s\" %s, data up to address %u of %u, CRC16 %s\n", page.data(),
                transfer ? "transfer chip" : "other chip", end, maxAddress,
                zorvik::calcCrc16(page.data(), 29) == (page[30] | (page[31] << 8)) ? "good" : "BAD");

    // The patrol records behind the info page, page by page.
    started = std::chrono::steady_clock::now();
    std::vector<uint8_t> records;
    const bool interactive = isatty(STDOUT_FILENO) != 0;
    const unsigned lastPage = end > 32 ? (end - 1) / 32 : 0;
    for (unsigned p = 1; p <= lastPage; ++p) {
        if ((status = readPage(s, static_cast<uint16_t>(p), page)) != 0) break;
        records.insert(records.end(), page.begin(), page.end());
        if (interactive) {
            std::printf("\r   reading pages     %u of %u", p, lastPage);
            std::fflush(stdout);
        }
    }
    records.resize(end > 32 ? std::min<size_t>(records.size(), end - 32) : 0);
    std::printf("%s   patrol records    %zu bytes in %.1f s; the first ones:\n", interactive ? "\r" : "", records.size(),
                seconds(started));
    hexDump(records, 48);
    zorvik::closeCommunication(s);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario = "demo";
    std::vector<uint8_t> models;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc) {
            scenario = argv[++i];
        } else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
            models.push_back(static_cast<uint8_t>(std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: %s [--scenario demo|FILE] [--model 1|3|5|7]...\n", argv[0]);
            return 2;
        }
    }
    if (models.empty()) models = {ZV_MODEL_KWA, ZV_MODEL_KWC, ZV_MODEL_KWE, ZV_MODEL_KWD};

    try {
        auto simulator = kwsim::Simulator::load(scenario);
        auto state = std::make_unique<LibraryState>(simulator->platform());
        state->downloader.port = "COM1";
        std::printf("Simulated installation \"%s\"\n", simulator->name().c_str());
        int failures = 0;
        for (uint8_t model : models) failures += show(*state, model) != 0 ? 1 : 0;
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
