// Names for the status codes of zorvik.h, for the communication log.
#pragma once

#include <cstdint>

namespace zorvik {

// Success as a plain status byte (ZV_OK is an enumerator, which does not mix
// with bytes in conditional expressions).
inline constexpr uint8_t kOk = 0;

// A short English text for a status code; codes of the transport ranges that
// have no text of their own are named by their range.
const char* statusText(uint8_t code);

}  // namespace zorvik
