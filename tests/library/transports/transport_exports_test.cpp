// The exports that go straight to a transport, on the library state of this
// process, as far as they go without an adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "foundation/library_state.h"
#include "zorvik.h"

namespace zorvik {
namespace {

// The DS1977 and DS1982 exports serve their own chip only: for any other
// chip of the last touch they are refused before a byte goes out (no
// session is open here, so anything sent would fail with the transport's
// own code instead).
TEST(TransportExports, ChipExportsRefuseEveryOtherChipKind) {
    LibraryState& state = libraryState();
    const rChip saved = state.chip;
    struct Case {
        const char* what;
        uint8_t family;
        uint8_t (*operation)(uint8_t* bytes);
        const char* logged;
    };
    const Case cases[] = {
        {"DS1977 read on a DS1996", 0x0C, [](uint8_t* b) { return Chip_DS1977_ReadPage(1, b); },
         "Chip_DS1977_ReadPage: 214"},
        {"DS1977 write on a DS1995", 0x0A, [](uint8_t* b) { return Chip_DS1977_WritePage(1, b); },
         "Chip_DS1977_WritePage: 214"},
        {"DS1977 read before any touch", 0x00, [](uint8_t* b) { return Chip_DS1977_ReadPage(0, b); },
         "Chip_DS1977_ReadPage: 214"},
        {"DS1982 read on a DS1977", 0x37, [](uint8_t* b) { return KWC_DS1982Read(0x10, b); },
         "KWC.DS1982Family: 214"},
        {"DS1982 write on a DS1990", 0x01, [](uint8_t*) { return KWC_DS1982Write(0x10, 0x35); },
         "KWC.DS1982Family: 214"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.runtime.log().clear();
        state.chip.ID = ID8{{c.family, 0, 0, 0, 0x12, 0xA4, 0xF1, 0}};
        std::array<uint8_t, 64> bytes{};
        bytes.fill(0xEE);
        EXPECT_EQ(c.operation(bytes.data()), ZV_STATUS_WRONG_CHIP);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(state.runtime.log().latest().rfind(c.logged, 0), 0u) << state.runtime.log().full();
    }
    state.chip = saved;
    state.runtime.log().clear();
}

}  // namespace
}  // namespace zorvik
