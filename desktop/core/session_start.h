#pragma once

#include "desktop/core/mt_communication.h"

#include <QString>

#include <cstdint>

namespace qvd {

// Opens the library's session with the adapter the settings chose and lets
// the library identify it: 0 when both succeed, otherwise the status of the
// step that failed. The adapter is asked only when the session opened.
std::uint8_t startSession(MTCommunication& communication);

// Closes the session when one is open. A run that opened none closes none:
// the library would try to close an adapter that was never opened for a
// second. Nor is one closed after a failed start; the library closed what
// that start had opened.
void closeSession(MTCommunication& communication);

// The warning shown when the session could not start, with the library's
// status; translated with the program's translation, lines broken with CR.
// The library's log line of the failure (MTCommunication::lastFailure), when
// given, adds its cause and the system's reason (startFailureExplanation).
QString sessionStartWarning(std::uint8_t status, const QString& logLine = {});

// Why the simulated installation the program was started on could not be
// loaded, as the library's log gives it (the scenario loader names the key or
// value that is wrong); empty when there is no such problem.
QString installationProblem(MTCommunication& communication);

// The adapter number message: "Adapter number" (translated), ": " and the
// identifier GetNumber found, in its wide text form.
QString adapterNumberText(MTCommunication& communication);

}  // namespace qvd
