// Exports of the current chip: the touch, the raw transfers and ZRB orders
// (each takes the dispatcher's busy lock), the accessors of the chip record
// and the upload and download buffers (no lock, no adapter traffic). A null
// pointer is never followed: an output behind it is left alone, an input
// behind it changes nothing.
#include <algorithm>
#include <cstdint>

#include "chips/chip_operations.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

rChip& currentChip() { return libraryState().chip; }

}  // namespace

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL Chip_Touch(void) {
    return guarded("Chip_Touch", [] { return zorvik::chipTouch(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_RawUpload(int32_t iUploadData) {
    return guarded("Chip_RawUpload", [&] { return zorvik::chipRawUpload(libraryState(), iUploadData); });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_RawDownload(int32_t WhereTo, int32_t* iDownloadData) {
    return guarded("Chip_RawDownload", [&]() -> uint8_t {
        zorvik::LibraryState& state = libraryState();
        if (iDownloadData == nullptr) return state.runtime.log().log(ZV_STATUS_PRECONDITION, "Chip_RawDownload");
        return zorvik::chipRawDownload(state, WhereTo, *iDownloadData);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Send_Order(int32_t order) {
    return guarded("Send_Order", [&] { return zorvik::sendOrder(libraryState(), order); });
}

ZORVIK_API void ZORVIK_CALL Chip_GetID(ID8* id) {
    if (id != nullptr) *id = currentChip().ID;
}

ZORVIK_API rChip* ZORVIK_CALL net_Chip_GetID(void) { return &currentChip(); }

ZORVIK_API void ZORVIK_CALL Chip_Decode_ID(const ID8* id) {
    if (id != nullptr) zorvik::chipDecodeId(currentChip(), *id);
}

ZORVIK_API zvBool ZORVIK_CALL Chip_IsDataChip(const ID8* id) {
    return id != nullptr && zorvik::chipIsDataChip(*id) ? 1 : 0;
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_GetPurpose(void) { return currentChip().Purpose; }

ZORVIK_API void ZORVIK_CALL Chip_SetPurpose(uint8_t purpose) { currentChip().Purpose = purpose; }

ZORVIK_API uint8_t ZORVIK_CALL Chip_GetFamily(void) { return currentChip().Family; }

ZORVIK_API void ZORVIK_CALL Chip_GetTechInfo(rChipTechInfo* techInfo) {
    if (techInfo != nullptr) *techInfo = currentChip().TechInfo;
}

ZORVIK_API void ZORVIK_CALL Chip_GetZRB_ID(ID8* id) {
    if (id != nullptr) *id = currentChip().ZRB_ID;
}

ZORVIK_API void ZORVIK_CALL Chip_SetZRB_ID(const ID8* id) {
    if (id != nullptr) currentChip().ZRB_ID = *id;
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_GetRelee(void) { return currentChip().Relee; }

ZORVIK_API void ZORVIK_CALL Chip_SetRelee(uint8_t relay) { currentChip().Relee = relay; }

ZORVIK_API zvDateTime ZORVIK_CALL Chip_GetDateTime(void) { return currentChip().DateTime; }

ZORVIK_API void ZORVIK_CALL Chip_SetDateTime(zvDateTime value) { currentChip().DateTime = value; }

ZORVIK_API double ZORVIK_CALL Chip_GetPercentage(void) { return currentChip().Percentage; }

ZORVIK_API int32_t ZORVIK_CALL Chip_GetActualSize(void) { return currentChip().ActualSize; }

ZORVIK_API int32_t ZORVIK_CALL Chip_GetMaxSize(void) { return currentChip().MaxSize; }

ZORVIK_API int32_t ZORVIK_CALL Chip_GetChipCount(void) { return currentChip().ChipCount; }

ZORVIK_API zvBool ZORVIK_CALL Chip_Sensor(void) { return currentChip().Sensor != 0 ? 1 : 0; }

ZORVIK_API int64_t ZORVIK_CALL Chip_SensorSerial(void) { return currentChip().SensorInfo.Serial; }

ZORVIK_API void ZORVIK_CALL SetUploadData(const uint8_t* data) {
    if (data != nullptr) std::copy_n(data, ZV_BUFFER_SIZE, libraryState().uploadData);
}

ZORVIK_API void ZORVIK_CALL GetUploadData(uint8_t* data) {
    if (data != nullptr) std::copy_n(libraryState().uploadData, ZV_BUFFER_SIZE, data);
}

ZORVIK_API void ZORVIK_CALL GetDownloadData(uint8_t* data) {
    if (data != nullptr) std::copy_n(libraryState().downloadData, ZV_BUFFER_SIZE, data);
}

}  // extern "C"
