// Downloads through the USB adapter (model 7), in two steps, so that a
// reader's data are deleted only once they are safe: first collect, then,
// after the caller has kept what it needs (the raw download file), finish.
#pragma once

#include <cstdint>
#include <span>

#include "devices/g3_settings.h"

namespace zorvik {

class LibraryState;

// What a collect found, for the finish.
struct UsbDownload {
    // A G3 reader was downloaded completely: its session is to be closed,
    // and its data may be deleted.
    bool g3Complete = false;
    // A G2 reader's data were collected whole from a copy chip; it still
    // holds them.
    bool g2Complete = false;
    // The reader's event count reached into bank 1: more data than the
    // download buffer holds, so the reader must keep them.
    bool beyondBuffer = false;
};

// Collects what the adapter offers: a G3 reader (the event memory of bank 0
// through the EEPROM stream, decoded as data format 07 when its firmware is
// above 1), a G2 reader (its memory through the emulated data chip) or a
// data chip (a DS1996's pages streamed in pairs, a DS1977's read page by
// page). A G2 reader is read through a copy chip, so that it keeps its data
// until the finish. The bytes go to the
// download buffer and the event table (Count set to 0 first). With
// `settings` given and a G3 reader attached, the reader's 128-byte settings
// memory is read into it as well, before anything is deleted.
// 225: an empty reader; 255: stopped (what was collected is decoded).
uint8_t usbCollect(LibraryState& state, UsbDownload& download, std::span<uint8_t, kG3SettingsSize>* settings);

// After a collect that returned 0: a G3 reader's data are deleted unless
// keepData (a copy chip's purpose) or beyondBuffer, then its session is
// closed; a G2 reader hands its data over (g2HandOver) unless keepData.
// Nothing to do for chips. 230 when the reader held
// more than its first bank: the first 64 KiB were handed back (and saved),
// and the reader keeps all its data.
uint8_t usbFinish(LibraryState& state, const UsbDownload& download, bool keepData);

}  // namespace zorvik
