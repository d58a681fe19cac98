#include "desktop/core/session_start.h"

#include "desktop/core/start_failure.h"
#include "desktop/core/translation_table.h"

namespace qvd {

std::uint8_t startSession(MTCommunication& communication) {
    if (const std::uint8_t status = communication.StartCommunication()) return status;
    return communication.Downloader().GetNumber();
}

void closeSession(MTCommunication& communication) {
    if (communication.setuped()) communication.CloseCommunication();
}

QString sessionStartWarning(std::uint8_t status, const QString& logLine) {
    QStringList lines{translateText(QStringLiteral("Unable to initialize communication!")) + QStringLiteral(" (") +
                          QString::number(status) + u')',
                      translateText(QStringLiteral("Make sure that adapter is conected and set-up."))};
    lines += startFailureExplanation(logLine);
    return lines.join(u'\r');
}

QString installationProblem(MTCommunication& communication) {
    static const QString kSimulator = QStringLiteral("ZORVIK_SIMULATOR: ");
    static const QString kRunning = QStringLiteral("running on the simulated installation");
    for (const QString& line : communication.log().split(u'\n')) {
        const qsizetype at = line.indexOf(kSimulator);
        if (at >= 0 && !line.contains(kRunning))
            return translateText(QStringLiteral("The simulated installation could not be loaded:")) + u' ' +
                   line.mid(at + kSimulator.size()).trimmed();
    }
    return {};
}

QString adapterNumberText(MTCommunication& communication) {
    return translateText(QStringLiteral("Adapter number")) + QStringLiteral(": ") +
           communication.ID8ToStrWide(communication.Downloader().ID());
}

}  // namespace qvd
