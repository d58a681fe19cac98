// Exports of the communication log. The returned texts belong to the library
// and stay valid until the next call of the same export.
#include <string>

#include "exports/guard.h"
#include "foundation/library_state.h"
#include "zorvik.h"

namespace {
std::string gLatestText;
std::string gFullText;
}  // namespace

extern "C" {

ZORVIK_API const char* ZORVIK_CALL logGet(void) {
    return zorvik::guardedOr("logGet", "", [] {
        gLatestText = zorvik::libraryState().runtime.log().latest();
        return gLatestText.c_str();
    });
}

ZORVIK_API const char* ZORVIK_CALL logGetFull(void) {
    return zorvik::guardedOr("logGetFull", "", [] {
        gFullText = zorvik::libraryState().runtime.log().full();
        return gFullText.c_str();
    });
}

ZORVIK_API void ZORVIK_CALL logClear(void) {
    zorvik::libraryState().runtime.log().clear();
}

}  // extern "C"
