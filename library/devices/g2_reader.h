// Second-generation (G2) patrol readers on the USB adapter. They speak no
// command protocol: the adapter poses as 1-Wire chips that the reader
// touches — a data chip the reader dumps its memory into, a time chip whose
// time it adopts, or plain checkpoint identities.
#pragma once

#include <array>
#include <cstdint>

namespace zorvik {

class LibraryState;

// The DS1996 the adapter poses as for G2 transfers, ROM in wire order:
// family, serial, CRC8 of the seven bytes before it.
inline constexpr std::array<uint8_t, 8> kG2DataChipRom{0x0C, 0xEF, 0xA7, 0x07, 0x00, 0x00, 0x00, 0xEC};

// Downloads the G2 reader on the adapter: it dumps its memory into the
// emulated data chip (a copy chip when state.chip.Purpose is 2, so the
// reader keeps its data, else a transfer chip), whose pages come back in
// 37-byte blocks. The bytes go to the download buffer and are decoded into
// the event table (Count set to 0 first).
// 185: a block out of order or a bad header; 225: the reader is empty;
// 255: stopped (what was collected is decoded).
uint8_t g2Download(LibraryState& state);

// The first half of a download that keeps the data safe: g2Download with a
// copy chip, so the reader keeps its data whatever happens next.
uint8_t g2Collect(LibraryState& state);

// The second half, once the collected data are kept: the reader dumps into
// a transfer chip, handing its data over, and the dump is read to its end
// (a stop does not cut it). It must hold as many bytes as the collect
// did, else 185; the download buffer and the event table are left as the
// collect left them. Failures are labelled "KWU.HandOverSensor_G2".
uint8_t g2HandOver(LibraryState& state);

// Lets the reader touch an emulated time chip holding state.chip.DateTime,
// so that it sets its clock. Failures are labelled "G2_WriteChipPage".
uint8_t g2CreateTimeChip(LibraryState& state);

// Fills the reader with count + 1 touches of three checkpoint identities in
// turn, pausing pauseMs after each; count 0 goes on until the host sets
// the stop flag, which also ends a counted fill early and is cleared when
// no operation holds the dispatcher's lock. The host's message pump runs
// throughout. Results of the single frames are not checked.
void g2FillSensor(LibraryState& state, int32_t count, uint32_t pauseMs);

}  // namespace zorvik
