#pragma once

#include <cstdint>

namespace qvd {

// The binding takes the program's integers and cuts them to the width of the
// library's argument, as a byte or a word.
inline std::uint8_t asByte(int value) { return static_cast<std::uint8_t>(value); }
inline std::uint16_t asWord(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace qvd
