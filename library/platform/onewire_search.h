// The 1-Wire ROM search (the standard algorithm of Maxim's application note
// 187) with its position kept in the caller's search state buffer: the
// driver itself keeps nothing about a search, and a zero-filled buffer is a
// search that has not begun. Each step makes one search pass on the master;
// a device whose ROM fails its CRC8 (a misread) is not reported: that step
// answers 0 and the next goes on past it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/serial_onewire_master.h"

namespace zorvik {

// The bytes of the caller's buffer the search uses.
inline constexpr size_t kSearchPositionSize = 12;

// A new search: the first device (1), or 0 when there is none.
int16_t searchFirst(SerialOneWireMaster& master, std::span<uint8_t> state);
// The device after the one found last (1). After the last device it answers
// 0 once and the buffer is a search that has not begun, so the call after
// starts over. A pass that broke off answers 0 and leaves the buffer as it
// was, so that the next call repeats it.
int16_t searchNext(SerialOneWireMaster& master, std::span<uint8_t> state);
// The ROM of the device found last, or false when the search has none.
bool searchFound(std::span<const uint8_t> state, OneWireRom& rom);

}  // namespace zorvik
