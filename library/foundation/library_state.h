// The process-wide library state. It is created when the library is loaded
// and lives until it is unloaded; no export creates or frees any part of it.
// Its large buffers are allocated here, once, and never per operation.
#pragma once

#include <cstdint>

#include "chips/mt_comm.h"
#include "devices/mt_downloader.h"
#include "foundation/runtime.h"
#include "foundation/zero_filled.h"
#include "platform/platform.h"
#include "transports/mt_kwa.h"
#include "transports/mt_kwau.h"
#include "transports/mt_kwc.h"
#include "transports/mt_kwu.h"
#include "transports/transport.h"
#include "zorvik.h"

namespace zorvik {

// What opens a G3 reader's raw download file ahead of its data: 0xFB, the
// hardware generation and the reader's 128-byte block.
inline constexpr size_t kReaderFileHead = 2 + 128;

// Overrides of the event download's size, for diagnosing chips.
struct DebugDownload {
    bool enabled = false;
    int32_t downloadTo = 0;
    bool DoNotProcess = false;
};

// Settings of the event decoder and the page download.
struct NUVSettings {
    bool CRC = false;
    bool TestPage = false;
    fceNUVIgnoreDoubleTouch IgnoreDoubleTouch = nullptr;
};

class LibraryState {
public:
    explicit LibraryState(const Platform& platform);
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // The objects in the order they come to life: the log (inside the
    // runtime), the serial and USB adapter links, the command language and
    // its ZRB variant, the 1-Wire driver adapter, the event downloader, the
    // downloader device and the dispatcher.
    Runtime runtime;
    MTKWA kwa;
    MTKWU kwu;
    MTKWAU kwau;
    MTKWAU_ZRB kwauZrb;
    MTKWC kwc;
    MTNUV nuv;
    MTDownloader downloader;
    MTComm comm;

    // The transports by adapter kind, for opening and closing.
    TransportSet transports;
    // The transport StartCommunication opened; CloseCommunication closes it
    // even if the model code has changed since.
    Transport* openedTransport = nullptr;

    rChip chip{};
    // 7.5 MiB of events: zero without being written.
    ZeroFilled<rNUVData> eventsBlock;
    rNUVData& events = *eventsBlock;
    arNUVInfo nuvInfo{};
    uint8_t uploadData[ZV_BUFFER_SIZE]{};
    uint8_t downloadData[ZV_BUFFER_SIZE]{};
    int32_t downloadedBytes = 0;
    // The decoders' private copy of the bytes they decode: the largest raw
    // download file, a G3 reader's whole first bank behind its 130-byte head.
    uint8_t decodeBuffer[ZV_BUFFER_SIZE + kReaderFileHead]{};

    DebugDownload debugDownload;
    NUVSettings nuvSettings;
};

// The state of this process, created when the library is loaded.
LibraryState& libraryState();

}  // namespace zorvik
