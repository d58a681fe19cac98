// Firmware files at work: what a file holds, and the upgrade of the
// adapter itself or of a G3 reader on the USB adapter.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

class LibraryState;

// One line per hardware model the file holds: its versions ascending as
// "MM:VV", the newest as "MM!VV", separated by blanks, ended by CR LF.
// 231 when the file cannot be read, 238 for a malformed record.
uint8_t firmwareInfo(LibraryState& state, const std::string& path, std::string& listing);

// Hardware model 3 upgrades the G3 reader on the USB adapter; models
// A1h-AFh, D1h-DFh, E1h-EFh and F1h-FFh upgrade the adapter; any other
// model gives 192. Version FFh takes the newest the file holds.
uint8_t firmwareUpgrade(LibraryState& state, const std::string& path, uint8_t hardwareModel, uint8_t version);

// The adapter's own upgrade. The records used are those of the hardware
// model in byte 3 of the adapter's identity (Downloader_GetNumber first);
// all of them are checked before the adapter enters program mode, and the
// new version is written to its EEPROM only after every word was sent.
uint8_t downloaderUpgrade(LibraryState& state, const std::string& path, uint8_t version);

}  // namespace zorvik
