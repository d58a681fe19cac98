#include "desktop/core/session_start.h"

namespace qvd {

std::uint8_t startSession(MTCommunication& communication) {
    if (const std::uint8_t status = communication.StartCommunication()) return status;
    return communication.Downloader().GetNumber();
}

}  // namespace qvd
