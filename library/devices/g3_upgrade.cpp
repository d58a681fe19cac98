#include "devices/g3_upgrade.h"

#include <bitset>
#include <random>
#include <vector>

#include "devices/firmware_selection.h"
#include "foundation/busy_lock.h"
#include "foundation/library_state.h"
#include "foundation/secrets.h"

namespace zorvik {

namespace {

constexpr uint8_t kG3Hardware = 3;
constexpr uint16_t kNewestBelow = 128;
constexpr uint8_t kStartUpgrade = 0x81;
constexpr size_t kWordsPerWrite = kG3MostDataBytes / 2;
constexpr size_t kGuardAt = 13;
constexpr size_t kMarkerAt = 14;
// Words past the image's end in its last write: erased memory.
constexpr uint16_t kFillWord = 0xFFFF;

struct Image {
    std::vector<uint16_t> words;  // from the lowest address on
    size_t records = 0;
};

uint8_t buildImage(MTlog& log, const FirmwareSelection& firmware, Image& image) {
    std::vector<uint16_t> words(kG3ImageWords);
    std::bitset<kG3ImageWords> present;
    size_t lowest = kG3ImageWords;
    size_t highest = 0;
    for (const FirmwareRecord& record : firmware.records) {
        if (record.address >= kG3ImageWords) return log.log(ZV_STATUS_BAD_RECORD, "G3.Image.Address");
        words[record.address] = record.data;
        present.set(record.address);
        lowest = std::min<size_t>(lowest, record.address);
        highest = std::max<size_t>(highest, record.address);
    }
    for (size_t address = lowest; address <= highest; ++address) {
        if (!present.test(address)) return log.log(ZV_STATUS_BAD_RECORD, "G3.Image.Gap");
    }
    if (highest - lowest + 1 > kG3ImageMostWords) return log.log(ZV_STATUS_BAD_RECORD, "G3.Image.Size");
    image.words.assign(words.begin() + static_cast<std::ptrdiff_t>(lowest),
                       words.begin() + static_cast<std::ptrdiff_t>(highest) + 1);
    image.records = firmware.records.size();
    return ZV_OK;
}

uint8_t writeImage(Runtime& runtime, G3Protocol& g3, const Image& image) {
    const size_t count = image.words.size();
    for (size_t k = 0; k < count; k += kWordsPerWrite) {
        runtime.showProgress(100.0 * static_cast<double>(k) / static_cast<double>(image.records));
        std::array<uint8_t, kG3MostDataBytes> bytes{};
        for (size_t w = 0; w < kWordsPerWrite; ++w) {
            const uint16_t word = k + w < count ? image.words[k + w] : kFillWord;
            bytes[2 * w] = static_cast<uint8_t>(word >> 8);
            bytes[2 * w + 1] = static_cast<uint8_t>(word);
        }
        if (const uint8_t s = g3.writeEeprom(static_cast<uint16_t>(2 * k), bytes))
            return runtime.log().log(s, "KWU.G3_WriteEEPROM");
    }
    return ZV_OK;
}

uint8_t compareImage(Runtime& runtime, G3Protocol& g3, const Image& image) {
    std::vector<uint8_t> back(kG3ReadBackPages * kG3PageSize);
    uint32_t reached = 0;
    if (const uint8_t s = g3.readEeprom(0, 0, kG3ReadBackPages, back, std::nullopt, reached))
        return runtime.log().log(s, "KWU.G3_ReadEEPROM");
    for (size_t k = 0; k < image.words.size(); ++k) {
        const auto word = static_cast<uint16_t>(back[2 * k] << 8 | back[2 * k + 1]);
        if (word != image.words[k]) return runtime.log().log(ZV_STATUS_IMAGE_DIFFERS, "KWU.G3_ReadEEPROM.Compare");
    }
    return ZV_OK;
}

}  // namespace

G3Request g3StartUpgradeFrame(const std::array<uint8_t, 10>& random) {
    G3Arguments args{};
    std::copy(random.begin(), random.end(), args.begin());
    G3Request request = g3Request(kStartUpgrade, args);  // byte 13 is 0, byte 14 the checksum
    const G3UpgradeGuard& guard = g3UpgradeGuard();
    request[kGuardAt] = static_cast<uint8_t>(request[kMarkerAt] + guard.offset);
    request[kMarkerAt] = guard.marker;
    return request;
}

uint8_t g3Upgrade(LibraryState& state, const std::string& path, uint8_t version) {
    Runtime& runtime = state.runtime;
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    if (state.downloader.model != ZV_MODEL_KWD) return runtime.log().log(ZV_STATUS_NOT_ON_ADAPTER, "Downloader_VAU.G3");

    FirmwareSelection firmware;
    if (const uint8_t s = selectFirmware(runtime.log(), path,
                                         {.model = kG3Hardware, .version = version, .newestBelow = kNewestBelow},
                                         firmware))
        return s;
    Image image;
    if (const uint8_t s = buildImage(runtime.log(), firmware, image)) return s;

    G3Protocol g3(runtime, state.kwu);
    if (const uint8_t s = writeImage(runtime, g3, image)) return s;
    if (const uint8_t s = compareImage(runtime, g3, image)) return s;

    std::array<uint8_t, 10> random{};
    std::random_device device;
    for (uint8_t& byte : random) byte = static_cast<uint8_t>(device());
    G3Answer answer{};
    if (const uint8_t s = g3.exchange(g3StartUpgradeFrame(random), answer, true))
        return runtime.log().log(s, "KWU.G3_StartVUP");
    return ZV_OK;
}

}  // namespace zorvik
