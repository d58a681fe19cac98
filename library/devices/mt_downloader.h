// The downloader device: the adapter the host selected (port and model
// code) and what the library learns of it.
#pragma once

#include <cstdint>
#include <string>

#include "zorvik.h"

namespace zorvik {

class MTDownloader {
public:
    std::string port;     // e.g. "COM5" or a device path
    ID8 id{};             // the downloader identifier
    uint8_t model = 0;    // adapter model code; 0 until the host sets one
    uint8_t vFW = 0;      // downloader firmware version
};

}  // namespace zorvik
