#include "desktop/core/start_options.h"

#include "desktop/core/translation_table.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <unistd.h>

namespace qvd {

StartOptions parseStartOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption simulator(
        QStringLiteral("simulator"),
        QStringLiteral("Runs on a simulated installation: a scenario file, demo or demo-g3."),
        QStringLiteral("scenario"));
    parser.addOption(simulator);
    StartOptions options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    options.simulator = parser.value(simulator);
    return options;
}

void applySimulator(const StartOptions& options) {
    if (!options.simulator.isEmpty()) qputenv("ZORVIK_SIMULATOR", options.simulator.toLocal8Bit());
}

bool startOnChosenInstallation(const StartOptions& options, char* argv[]) {
    if (options.simulator.isEmpty() || qgetenv("ZORVIK_SIMULATOR") == options.simulator.toLocal8Bit()) return true;
    applySimulator(options);
    ::execv("/proc/self/exe", argv);
    return false;
}

QString programTitle(const QString& simulator) {
    QString title = QStringLiteral("QVDownload XIII");
    if (!simulator.isEmpty())
        title += QStringLiteral(" \u2014 %1 (%2)")
                     .arg(translateText(QStringLiteral("simulated")), QFileInfo(simulator).fileName());
    return title;
}

}  // namespace qvd
