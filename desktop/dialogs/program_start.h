#pragma once

namespace qvd {

class MTCommunication;

// Opens the library's session with the adapter the settings chose. The
// session-ready flag: true when the session opened and the adapter answered;
// otherwise a warning box names the library's status and the flag is false.
bool openProgramSession(MTCommunication& communication);

}  // namespace qvd
