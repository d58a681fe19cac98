// The firmware upgrade of a G3 reader on the USB adapter: the records of
// hardware model 3 form a word image that is written into the start of the
// reader's event memory, read back, and handed over with the start-upgrade
// command. The reader's events are overwritten, so it is downloaded first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/g3_protocol.h"

namespace zorvik {

class LibraryState;

// The image holds word addresses 0 to 4095; the read-back covers 64 pages,
// so no image may span more than 2048 words.
inline constexpr size_t kG3ImageWords = 4096;
inline constexpr size_t kG3ReadBackPages = 64;
inline constexpr size_t kG3ImageMostWords = kG3ReadBackPages * kG3PageSize / 2;

// The start-upgrade frame: bytes 3 to 12 random, then the guard in place of
// the checksum.
G3Request g3StartUpgradeFrame(const std::array<uint8_t, 10>& random);

// Version FFh takes the newest below 128. 217 on an adapter other than the
// USB adapter; 238 for a malformed record, a word address above 4095, a
// missing word or an image too long to read back (all before any write);
// 235 for a record's wrong CRC8; 241 when the read-back differs.
uint8_t g3Upgrade(LibraryState& state, const std::string& path, uint8_t version);

}  // namespace zorvik
