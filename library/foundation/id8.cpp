#include "foundation/id8.h"

#include <algorithm>
#include <array>

#include "foundation/crc.h"

namespace zorvik {

namespace {

// Bus position of stored byte i, and the other way round: the family code and
// the CRC keep their places, the six serial bytes swap ends.
constexpr size_t swappedSerialIndex(size_t i) { return (i == 0 || i == 7) ? i : 7 - i; }

// Digit value of a hexadecimal character, or -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Digit at position pos of text; a position past its end is not a digit.
int hexDigitAt(std::string_view text, size_t pos) {
    return pos < text.size() ? hexDigit(text[pos]) : -1;
}

// The text from position pos on; empty when pos lies past its end.
std::string_view tailFrom(std::string_view text, size_t pos) {
    return pos < text.size() ? text.substr(pos) : std::string_view{};
}

}  // namespace

void appendHex(std::string& out, uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

ID8 id8FromBusOrder(const uint8_t raw[8]) {
    ID8 id{};
    for (size_t i = 0; i < 8; ++i) id.bytes[i] = raw[swappedSerialIndex(i)];
    return id;
}

void id8ToBusOrder(const ID8& id, uint8_t out[8]) {
    for (size_t i = 0; i < 8; ++i) out[i] = id.bytes[swappedSerialIndex(i)];
}

bool equalId(const ID8& a, const ID8& b) {
    return std::equal(std::begin(a.bytes), std::end(a.bytes), std::begin(b.bytes));
}

bool id8CrcValid(const ID8& id) { return crc8OfId(id) == id.bytes[7]; }

std::string id8ToStr(const ID8& id) {
    std::string text;
    text.reserve(16);
    for (uint8_t byte : id.bytes) appendHex(text, byte);
    return text;
}

std::string id8ToStrWide(const ID8& id) {
    std::string text;
    text.reserve(18);
    appendHex(text, id.bytes[0]);
    text += '-';
    for (size_t i = 1; i <= 6; ++i) appendHex(text, id.bytes[i]);
    text += '*';
    appendHex(text, id.bytes[7]);
    return text;
}

bool hexToByte(std::string_view text, uint8_t& output) {
    const int high = hexDigitAt(text, 0);
    if (high < 0) return false;
    output = static_cast<uint8_t>(high * 16);
    const int low = hexDigitAt(text, 1);
    if (low < 0) return false;
    output = static_cast<uint8_t>(output + low);
    return true;
}

bool strToId8(std::string_view text, ID8& id) {
    for (size_t i = 0; i < 8; ++i) {
        if (!hexToByte(tailFrom(text, 2 * i), id.bytes[i])) return false;
    }
    return true;
}

bool strWideToId8(std::string_view text, ID8& id) {
    // Zero-based start of each byte's pair in "FF-SSSSSSSSSSSS*CC".
    static constexpr std::array<size_t, 8> kPairStart = {0, 3, 5, 7, 9, 11, 13, 16};
    bool allConverted = true;
    for (size_t i = 0; i < kPairStart.size(); ++i) {
        // No short-circuit: later pairs are converted even after a failure.
        allConverted = hexToByte(tailFrom(text, kPairStart[i]), id.bytes[i]) && allConverted;
    }
    return allConverted;
}

int64_t vc4bToInt64(uint8_t lo, uint8_t midLo, uint8_t midHi, uint8_t hi) {
    return int64_t{lo} | (int64_t{midLo} << 8) | (int64_t{midHi} << 16) | (int64_t{hi} << 24);
}

}  // namespace zorvik
