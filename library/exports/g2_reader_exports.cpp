// The export for G2 readers on the USB adapter. It takes no busy lock.
#include "devices/g2_reader.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "zorvik.h"

extern "C" {

ZORVIK_API void ZORVIK_CALL KWU_FillSensor(int32_t count, uint16_t delay) {
    zorvik::guarded("KWU_FillSensor", [&]() -> uint8_t {
        zorvik::g2FillSensor(zorvik::libraryState(), count, delay);
        return ZV_OK;
    });
}

}  // extern "C"
