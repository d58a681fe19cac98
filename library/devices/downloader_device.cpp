#include "devices/downloader_device.h"

#include "chips/communication.h"
#include "foundation/busy_lock.h"
#include "foundation/library_state.h"

namespace zorvik {

namespace {

// Runs a device operation under the busy lock, on the adapters that speak
// the shared command language.
template <class Operation>
uint8_t onDevice(LibraryState& state, const char* label, Operation&& operation) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    switch (state.downloader.model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE:
        case ZV_MODEL_KWD: break;
        case ZV_MODEL_KWC: return state.runtime.log().log(ZV_STATUS_NOT_ON_ADAPTER, label);
        default: return state.runtime.log().log(ZV_STATUS_UNKNOWN_MODEL, label);
    }
    return operation();
}

uint8_t identify(LibraryState& state) {
    switch (state.downloader.model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE: return state.kwa.identifyAdapter();
        case ZV_MODEL_KWC: return state.kwc.identifyAdapter();
        case ZV_MODEL_KWD: return state.kwu.identifyAdapter();
        default: return state.runtime.log().log(ZV_STATUS_UNKNOWN_MODEL, "Downloader_GetNumber");
    }
}

bool keepsFirmwareVersion(uint8_t model) { return model == ZV_MODEL_KWE || model == ZV_MODEL_KWD; }

}  // namespace

uint8_t downloaderGetNumber(LibraryState& state) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    if (const uint8_t status = identify(state)) return status;
    if (!keepsFirmwareVersion(state.downloader.model)) return ZV_OK;
    state.comm.lock().allowReentry();
    return downloaderReadEeprom(state, 0, state.downloader.vFW);
}

uint8_t downloaderHardwareModel(LibraryState& state, uint8_t& model) {
    return onDevice(state, "Downloader_GetHWModel", [&] { return state.kwau.readHardwareModel(model); });
}

uint8_t downloaderReadEeprom(LibraryState& state, uint8_t address, uint8_t& value) {
    return onDevice(state, "Downloader_ReadEEPROM", [&] { return state.kwau.readEeprom(address, value); });
}

uint8_t downloaderWriteEeprom(LibraryState& state, uint8_t address, uint8_t value) {
    return onDevice(state, "Downloader_WriteEEPROM", [&] { return state.kwau.writeEeprom(address, value); });
}

uint8_t downloaderEnterProgramMode(LibraryState& state) {
    return onDevice(state, "Downloader_EnterProgramMode", [&] { return state.kwau.enterProgramMode(); });
}

uint8_t downloaderSendCode(LibraryState& state, uint8_t order, uint16_t address, uint16_t data, bool useRandom) {
    return onDevice(state, "Downloader_SendCode",
                    [&] { return state.kwau.sendCode(order, address, data, useRandom); });
}

uint8_t downloaderSetNumber(LibraryState& state, uint8_t order, uint8_t which, const ID8& id) {
    return onDevice(state, "Downloader_SetNumber", [&] { return state.kwau.setNumber(order, which, id); });
}

uint8_t downloaderReopen(LibraryState& state) {
    state.comm.lock().allowReentry();
    if (const uint8_t status = closeCommunication(state)) return status;
    state.comm.lock().allowReentry();
    return startCommunication(state);
}

}  // namespace zorvik
