// Downloading a G3 reader on the USB adapter, in two steps for the
// dispatcher: collect the event memory (and, if asked, the settings memory),
// then, once the caller has kept what it needs, delete and close.
#pragma once

#include <cstdint>
#include <span>

#include "devices/g3_settings.h"

namespace zorvik {

class LibraryState;

// Reads the event count (225 for an empty reader), streams bank 0 into the
// download buffer and sets downloadedBytes to the count - 1; the event
// table's Count is set to 0 and, with firmware above 1, the bytes are
// decoded as data format 07. With `settings` given, the settings memory is
// read into it before returning.
//
// Up to a whole bank 0 (65 536 bytes) fits the buffer. More (data in
// bank 1) sets beyondBuffer, and bank 0 is collected whole, never past the
// buffer; such a reader must keep its data. A stop keeps and decodes what
// was collected and returns 255; any other failure hands back nothing.
uint8_t g3Collect(LibraryState& state, bool& beyondBuffer, std::span<uint8_t, kG3SettingsSize>* settings);

// Deletes all data (when asked; G3Protocol::deleteAllData settles an answer
// that failed by the event count), then closes the reader's session; a
// failed delete skips the close.
uint8_t g3Finish(LibraryState& state, bool deleteData);

}  // namespace zorvik
