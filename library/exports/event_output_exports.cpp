// Exports of the event output: single events and the count, copies of the
// event table and the reader counters, the CSV file and the chunked XML
// text. A null pointer is never followed.
#include "chips/event_output.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/short_string.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

}  // namespace

extern "C" {

ZORVIK_API void ZORVIK_CALL Chip_GetNuvEvent(rEvent* event, uint16_t index) {
    zorvik::copyEvent(libraryState().events, index, event);
}

ZORVIK_API uint16_t ZORVIK_CALL Chip_GetNuvCount(void) {
    return zorvik::eventCount16(libraryState().events);
}

ZORVIK_API void ZORVIK_CALL GetDownloadedData_NUV(rNUVData* data) {
    zorvik::copyEventTable(libraryState().events, data);
}

ZORVIK_API void ZORVIK_CALL GetDownloadedData_NUVInfo(rNUVInfo* info) {
    zorvik::copyReaderCounters(libraryState().nuvInfo, info);
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_SaveDataCSV(const uint8_t* FileName) {
    return guarded(
        "Chip_SaveDataCSV",
        [&] {
            zorvik::saveEventsCsv(libraryState().events, zorvik::readShortString(FileName),
                                  zorvik::userRegionalFormats());
            return static_cast<uint8_t>(ZV_OK);
        },
        ZV_STATUS_FILE);
}

ZORVIK_API void ZORVIK_CALL net_GetDownloadedData_NUV_xml(const int32_t* Part, int32_t* Parts, uint8_t** Buffer) {
    guarded("net_GetDownloadedData_NUV_xml", [&] {
        zorvik::handOutEventsXml(libraryState().events, Part, Parts, Buffer);
        return static_cast<uint8_t>(ZV_OK);
    });
}

}  // extern "C"
