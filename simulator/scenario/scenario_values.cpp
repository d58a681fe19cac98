/*
 * Reads scenario JSON values into checked numbers, flags, texts, byte strings, date-times and
 * identifiers. Every failed check goes through fail, so each error is a std::invalid_argument
 * whose message names the dotted path to the bad value; the helpers ending in Or extend that path
 * with the key and return a fallback when the key is missing.
 */
#include "scenario/scenario_values.h"

#include <cstdio>
#include <stdexcept>

#include "foundation/date_time.h"
#include "foundation/id8.h"

namespace kwsim::scenario {

void fail(const std::string& where, const std::string& what) {
    // A where of reader.serial and a what of at most 99999999 give the message scenario:
    // reader.serial: at most 99999999.
    throw std::invalid_argument("scenario: " + where + ": " + what);
}

std::vector<uint8_t> hexBytes(const nlohmann::json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a text of hexadecimal digits");
    std::string digits;
    // Spaces, dashes and colons are dropped first, so 01-02:03 04 reads as four bytes; an empty
    // text gives no bytes.
    for (char c : value.get<std::string>())
        if (c != ' ' && c != '-' && c != ':') digits.push_back(c);
    if (digits.size() % 2 != 0) fail(where, "odd number of hexadecimal digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        uint8_t byte = 0;
        if (!zorvik::hexToByte(std::string_view(digits).substr(i, 2), byte))
            fail(where, "not a hexadecimal digit in \"" + digits.substr(i, 2) + "\"");
        bytes.push_back(byte);
    }
    return bytes;
}

// Accepts a non-negative JSON integer or a text; stoull with base 0 reads 0x1F as hex, 017 as
// octal and 31 as decimal. Negative and fractional numbers fail.
uint64_t number(const nlohmann::json& value, const std::string& where, uint64_t max) {
    uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<uint64_t>();
    } else if (value.is_number_integer() && value.get<int64_t>() >= 0) {
        n = static_cast<uint64_t>(value.get<int64_t>());
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        try {
            size_t used = 0;
            n = std::stoull(text, &used, 0);
            // Trailing text such as 12abc fails. fail's std::invalid_argument is also a
            // std::logic_error, so the handler below catches it and throws the same message again;
            // it also catches stoull's out-of-range error.
            if (used != text.size()) fail(where, "not a number: \"" + text + "\"");
        } catch (const std::logic_error&) {
            fail(where, "not a number: \"" + text + "\"");
        }
    } else {
        fail(where, "expected a number");
    }
    // max itself is allowed.
    if (n > max) fail(where, "at most " + std::to_string(max));
    return n;
}

uint64_t numberOr(const nlohmann::json& object, const char* key, const std::string& where, uint64_t max,
                  uint64_t fallback) {
    return object.contains(key) ? number(object[key], where + "." + key, max) : fallback;
}

bool flagOr(const nlohmann::json& object, const char* key, const std::string& where, bool fallback) {
    if (!object.contains(key)) return fallback;
    if (!object[key].is_boolean()) fail(where + "." + key, "expected true or false");
    return object[key].get<bool>();
}

std::string textOr(const nlohmann::json& object, const char* key, const std::string& where,
                   const std::string& fallback) {
    if (!object.contains(key)) return fallback;
    if (!object[key].is_string()) fail(where + "." + key, "expected a text");
    return object[key].get<std::string>();
}

const nlohmann::json& arrayOr(const nlohmann::json& object, const char* key, const std::string& where) {
    // A static empty array, so a missing list can be returned by reference and iterated like a
    // present one.
    static const nlohmann::json kEmpty = nlohmann::json::array();
    if (!object.contains(key)) return kEmpty;
    if (!object[key].is_array()) fail(where + "." + key, "expected a list");
    return object[key];
}

const nlohmann::json& member(const nlohmann::json& object, const char* key, const std::string& where) {
    if (!object.contains(key)) fail(where + "." + key, "missing");
    return object[key];
}

double dateTime(const nlohmann::json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a date like 2026-12-12 or 2026-12-12T22:00:00");
    const std::string text = value.get<std::string>();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Either a date alone (three fields, time 00:00:00) or a full date and time (six fields);
    // 2026-12-12T22:00 gives five fields and fails.
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                                   &second);
    if (fields != 3 && fields != 6) fail(where, "not a date: \"" + text + "\"");
    // Dates the scan accepts are then checked by encodeDateTime; an empty result fails.
    const std::optional<double> value2 = zorvik::encodeDateTime(year, month, day, hour, minute, second, 0);
    if (!value2) fail(where, "not a valid date and time: \"" + text + "\"");
    return *value2;
}

std::array<uint8_t, 8> id8Stored(const nlohmann::json& value, const std::string& where) {
    const std::array<uint8_t, 8> stored = hexArray<8>(value, where);
    ID8 id{};
    std::copy(stored.begin(), stored.end(), id.bytes);
    // The stored order is returned unchanged once its CRC8 byte checks out.
    if (!zorvik::id8CrcValid(id)) fail(where, "CRC8 byte does not match the identifier");
    return stored;
}

Rom romFromId8(const nlohmann::json& value, const std::string& where) {
    const std::array<uint8_t, 8> stored = id8Stored(value, where);
    ID8 id{};
    std::copy(stored.begin(), stored.end(), id.bytes);
    Rom rom{};
    // The ROM holds the same identifier converted to bus order by id8ToBusOrder.
    zorvik::id8ToBusOrder(id, rom.data());
    return rom;
}

}  // namespace kwsim::scenario
