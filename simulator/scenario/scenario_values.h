// Reading the values of a scenario document: hexadecimal byte strings,
// identifiers, dates and numbers, each failing with a message that names the
// key it came from.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "onewire/device.h"

namespace kwsim::scenario {

// Throws std::invalid_argument("scenario: <where>: <what>").
[[noreturn]] void fail(const std::string& where, const std::string& what);

std::vector<uint8_t> hexBytes(const nlohmann::json& value, const std::string& where);
template <size_t N>
std::array<uint8_t, N> hexArray(const nlohmann::json& value, const std::string& where) {
    const std::vector<uint8_t> bytes = hexBytes(value, where);
    if (bytes.size() != N) fail(where, "expected " + std::to_string(N) + " bytes");
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// An unsigned number, given as a JSON number or a "0x.." text, at most max.
uint64_t number(const nlohmann::json& value, const std::string& where, uint64_t max);
uint64_t numberOr(const nlohmann::json& object, const char* key, const std::string& where, uint64_t max,
                  uint64_t fallback);
bool flagOr(const nlohmann::json& object, const char* key, const std::string& where, bool fallback);
std::string textOr(const nlohmann::json& object, const char* key, const std::string& where,
                   const std::string& fallback);

// The list under key, empty when the key is absent; anything else but a JSON
// array fails naming the key.
const nlohmann::json& arrayOr(const nlohmann::json& object, const char* key, const std::string& where);
// The value under key of a JSON object; a missing key or no object fails.
const nlohmann::json& member(const nlohmann::json& object, const char* key, const std::string& where);

// "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss" as a date-time value.
double dateTime(const nlohmann::json& value, const std::string& where);

// An ID8 in stored order from its text (16 hexadecimal digits, the CRC
// included and checked).
std::array<uint8_t, 8> id8Stored(const nlohmann::json& value, const std::string& where);

// A ROM in wire order from an ID8 text in stored order (16 hexadecimal
// digits, the CRC included and checked).
Rom romFromId8(const nlohmann::json& value, const std::string& where);

}  // namespace kwsim::scenario
