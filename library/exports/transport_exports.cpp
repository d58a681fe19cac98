// Exports that go straight to a transport: DS1982 bytes on the 1-Wire driver
// adapter, DS1977 pages on the serial and USB adapters, and the raw exchange
// with the USB adapter. None of them takes the busy lock.
#include <algorithm>
#include <array>
#include <span>

#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/status.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

constexpr uint16_t kDs1982Size = 128;
constexpr uint16_t kDs1977Pages = 512;

constexpr uint8_t kFamilyDs1977 = 0x37;

uint8_t refuse(const char* label) { return libraryState().runtime.log().log(ZV_STATUS_PRECONDITION, label); }

// The DS1977 frames carry the chip's access password: they go to a DS1977
// the last touch found and to no other chip.
bool touchedDs1977() { return libraryState().chip.ID.bytes[0] == kFamilyDs1977; }

uint8_t wrongChip(const char* label) { return libraryState().runtime.log().log(ZV_STATUS_WRONG_CHIP, label); }

}  // namespace

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL KWC_DS1982Read(uint16_t position, uint8_t* data) {
    return guarded("KWC_DS1982Read", [&]() -> uint8_t {
        if (data == nullptr || position >= kDs1982Size) return refuse("KWC_DS1982Read");
        return libraryState().kwc.ds1982Read(position, *data);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL KWC_DS1982Write(uint16_t position, uint8_t data) {
    return guarded("KWC_DS1982Write", [&]() -> uint8_t {
        if (position >= kDs1982Size) return refuse("KWC_DS1982Write");
        return libraryState().kwc.ds1982Write(position, data);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Develop(const uint8_t* request, int32_t requestLastIndex, uint8_t responseLength,
                                       uint8_t* response) {
    return guarded("Develop", [&]() -> uint8_t {
        if (response == nullptr || (requestLastIndex >= 0 && request == nullptr)) return refuse("Develop");
        std::array<uint8_t, zorvik::MTKWU::kDevelopResponseSize> answer{};
        const size_t requestSize = requestLastIndex >= 0 ? static_cast<size_t>(requestLastIndex) + 1 : 0;
        const uint8_t status = libraryState().kwu.develop(std::span<const uint8_t>(request, requestSize),
                                                          requestLastIndex, responseLength, answer);
        std::copy_n(answer.begin(), std::min<size_t>(responseLength, answer.size()), response);
        return status;
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_DS1977_ReadPage(uint16_t position, uint8_t* page) {
    return guarded("Chip_DS1977_ReadPage", [&]() -> uint8_t {
        if (page == nullptr || position >= kDs1977Pages) return refuse("Chip_DS1977_ReadPage");
        if (!touchedDs1977()) return wrongChip("Chip_DS1977_ReadPage");
        return libraryState().kwau.readPage1977(position, std::span<uint8_t, 64>(page, 64));
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_DS1977_WritePage(uint16_t position, const uint8_t* page) {
    return guarded("Chip_DS1977_WritePage", [&]() -> uint8_t {
        if (page == nullptr || position >= kDs1977Pages) return refuse("Chip_DS1977_WritePage");
        if (!touchedDs1977()) return wrongChip("Chip_DS1977_WritePage");
        return libraryState().kwau.writePage1977(position, std::span<const uint8_t, 64>(page, 64));
    });
}

}  // extern "C"
