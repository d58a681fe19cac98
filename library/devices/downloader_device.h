// The adapter seen as a device: its identity, hardware model, EEPROM,
// program mode and boot loader. Every operation takes the dispatcher's busy
// lock (211 when it is held); on the 1-Wire driver adapter everything but
// the identification answers 217, and an unknown model code gives 210.
#pragma once

#include <cstdint>

#include "zorvik.h"

namespace zorvik {

class LibraryState;

// Identifies the adapter into state.downloader.id: the serial adapters by
// their identity bytes, the 1-Wire driver adapter by the first device of the
// search (its own chip), the USB adapter by its identity exchange. The
// adapters with an EEPROM (models 5 and 7) also report their firmware
// version, kept at EEPROM address 0, into state.downloader.vFW.
uint8_t downloaderGetNumber(LibraryState& state);

uint8_t downloaderHardwareModel(LibraryState& state, uint8_t& model);
uint8_t downloaderReadEeprom(LibraryState& state, uint8_t address, uint8_t& value);
uint8_t downloaderWriteEeprom(LibraryState& state, uint8_t address, uint8_t value);
// Program mode lasts until the session is closed and opened again, which
// cuts the adapter's power.
uint8_t downloaderEnterProgramMode(LibraryState& state);
// One boot-loader program word.
uint8_t downloaderSendCode(LibraryState& state, uint8_t order, uint16_t address, uint16_t data, bool useRandom);
// Writes identity bytes into program memory as words 3400h + byte.
uint8_t downloaderSetNumber(LibraryState& state, uint8_t order, uint8_t which, const ID8& id);

// Closes and reopens the session, which power-cycles the adapter, from
// inside an operation that holds the busy lock.
uint8_t downloaderReopen(LibraryState& state);

}  // namespace zorvik
