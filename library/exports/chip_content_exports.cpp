// Exports of the info page and of the jobs that shape a chip's content:
// creation, the destructive data-chip test and the upgrade chip.
#include <span>

#include "chips/chip_operations.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/precondition.h"
#include "foundation/short_string.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

}  // namespace

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL Chip_Decode_Info(const uint8_t* page) {
    return guarded("Chip_Decode_Info", [&] { return zorvik::chipDecodeInfo(libraryState(), page); });
}

// The page buffer is the caller's and holds one page of the current chip.
ZORVIK_API uint8_t ZORVIK_CALL Chip_Encode_Create(int32_t* start, int32_t* length, uint8_t* page) {
    return guarded("Chip_Encode_Create", [&] {
        zorvik::require(start != nullptr && length != nullptr && page != nullptr, "Chip_Encode_Create: null argument");
        zorvik::LibraryState& state = libraryState();
        return zorvik::chipEncodeCreate(state, *start, *length,
                                        std::span<uint8_t>(page, state.chip.TechInfo.PageLength));
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_Create(void) {
    return guarded("Chip_Create", [] { return zorvik::chipCreate(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_TestDataChip(void) {
    return guarded("Chip_TestDataChip", [] { return zorvik::chipTestDataChip(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_UpgradeChip(const uint8_t* filename) {
    return guarded(
        "Chip_UpgradeChip",
        [&] { return zorvik::chipUpgradeChip(libraryState(), zorvik::readShortString(filename)); },
        ZV_STATUS_FILE);
}

}  // extern "C"
