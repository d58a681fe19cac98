// Exports: identifiers and checksums. Each one hands its arguments to the
// library function that does the work; a null pointer is never followed:
// outputs behind it are left alone and the result is false or 0.
#include "exports/guard.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/short_string.h"
#include "zorvik.h"

namespace {

zvBool toBool(bool value) { return value ? 1 : 0; }

}  // namespace

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL CalcCRC8(const ID8* input) {
    return input != nullptr ? zorvik::crc8OfId(*input) : 0;
}

ZORVIK_API uint16_t ZORVIK_CALL CalcCRC16(const uint8_t* page, uint8_t whereto) {
    return zorvik::calcCrc16(page, whereto);
}

ZORVIK_API void ZORVIK_CALL ID8ToStr(uint8_t* result, const ID8* input) {
    zorvik::guardedVoid("ID8ToStr", [&] {
        if (input != nullptr) zorvik::writeShortString(result, zorvik::id8ToStr(*input));
    });
}

ZORVIK_API void ZORVIK_CALL ID8ToStrWide(uint8_t* result, const ID8* input) {
    zorvik::guardedVoid("ID8ToStrWide", [&] {
        if (input != nullptr) zorvik::writeShortString(result, zorvik::id8ToStrWide(*input));
    });
}

ZORVIK_API zvBool ZORVIK_CALL StrToID8(const uint8_t* input, ID8* id) {
    return zorvik::guardedOr("StrToID8", zvBool{0}, [&] {
        return toBool(id != nullptr && zorvik::strToId8(zorvik::readShortString(input), *id));
    });
}

ZORVIK_API zvBool ZORVIK_CALL StrWideToID8(const uint8_t* input, ID8* id) {
    return zorvik::guardedOr("StrWideToID8", zvBool{0}, [&] {
        return toBool(id != nullptr && zorvik::strWideToId8(zorvik::readShortString(input), *id));
    });
}

ZORVIK_API zvBool ZORVIK_CALL EqualID(const ID8* a, const ID8* b) {
    return toBool(a != nullptr && b != nullptr && zorvik::equalId(*a, *b));
}

ZORVIK_API zvBool ZORVIK_CALL HexToByte(const uint8_t* input, uint8_t* output) {
    return zorvik::guardedOr("HexToByte", zvBool{0}, [&] {
        return toBool(output != nullptr && zorvik::hexToByte(zorvik::readShortString(input), *output));
    });
}

ZORVIK_API int64_t ZORVIK_CALL VC4BToInt64(uint8_t Lo, uint8_t MidLo, uint8_t MidHi, uint8_t Hi) {
    return zorvik::vc4bToInt64(Lo, MidLo, MidHi, Hi);
}

}  // extern "C"
