// Exports of the communication state and the host callbacks.
#include "chips/communication.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/short_string.h"
#include "zorvik.h"

using zorvik::libraryState;

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL StartCommunication(void) {
    return zorvik::guarded("StartCommunication", [] { return zorvik::startCommunication(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL CloseCommunication(void) {
    return zorvik::guarded("CloseCommunication", [] { return zorvik::closeCommunication(libraryState()); });
}

ZORVIK_API zvBool ZORVIK_CALL GetRunning(void) {
    return libraryState().comm.lock().counter() != 0 ? 1 : 0;
}

ZORVIK_API zvBool ZORVIK_CALL GetSetuped(void) {
    return libraryState().comm.Setuped ? 1 : 0;
}

ZORVIK_API void ZORVIK_CALL STOPIT(void) {
    libraryState().runtime.requestStop();
}

ZORVIK_API void ZORVIK_CALL SetApplicationPM(fceAppPM iapp) {
    libraryState().runtime.setApplicationPM(iapp);
}

ZORVIK_API void ZORVIK_CALL SetDataShow(fceDataShow dsp) {
    libraryState().runtime.setDataShow(dsp);
}

ZORVIK_API void ZORVIK_CALL NUV_SetIgnoreDoubleTouch(fceNUVIgnoreDoubleTouch idtp) {
    libraryState().nuvSettings.IgnoreDoubleTouch = idtp;
}

ZORVIK_API void ZORVIK_CALL DEBUG_Set(uint8_t DEBUG, int32_t downloadTo, uint8_t DoNotProcess) {
    zorvik::DebugDownload& debug = libraryState().debugDownload;
    debug.enabled = DEBUG != 0;
    debug.downloadTo = downloadTo;
    debug.DoNotProcess = DoNotProcess != 0;
}

ZORVIK_API void ZORVIK_CALL Downloader_SetCom(const uint8_t* port) {
    zorvik::guardedVoid("Downloader_SetCom", [&] { libraryState().downloader.port = zorvik::readShortString(port); });
}

ZORVIK_API void ZORVIK_CALL Downloader_GetCom(uint8_t* port) {
    zorvik::guardedVoid("Downloader_GetCom", [&] { zorvik::writeShortString(port, libraryState().downloader.port); });
}

ZORVIK_API void ZORVIK_CALL Downloader_SetModel(uint8_t model) {
    libraryState().downloader.model = model;
}

ZORVIK_API int32_t ZORVIK_CALL Downloader_GetModel(void) {
    return libraryState().downloader.model;
}

}  // extern "C"
