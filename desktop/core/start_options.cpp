#include "desktop/core/start_options.h"

#include "desktop/core/translation_table.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace qvd {

namespace {

struct StartParser {
    QCommandLineParser parser;
    QCommandLineOption simulator{QStringLiteral("simulator"),
                                 QStringLiteral("Runs on a simulated installation: a scenario file or a built-in one (demo, demo-g3, demo-ds2480b, demo-passive)."),
                                 QStringLiteral("scenario")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the program's version.")};

    StartParser() {
        parser.setApplicationDescription(
            QStringLiteral("Downloads patrol data chips and readers through the desktop adapter; makes chips and "
                           "sets up the adapter."));
        parser.addOptions({simulator, help, version});
    }
};

}  // namespace

StartOptions parseStartOptions(const QStringList& arguments) {
    StartParser p;
    StartOptions options;
    if (!p.parser.parse(arguments)) {
        options.error = p.parser.errorText();
        return options;
    }
    options.simulator = p.parser.value(p.simulator);
    return options;
}

// Qt's own options (-platform, -style, ...) are taken by the application
// object later, so only these words are looked for here.
StartInfo startInfoRequest(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "--help" || word == "-h" || word == "-help") return StartInfo::Help;
        if (word == "--version" || word == "-version") return StartInfo::Version;
    }
    return StartInfo::None;
}

QString startHelp() { return StartParser().parser.helpText(); }

void applySimulator(const StartOptions& options) {
    if (!options.simulator.isEmpty()) qputenv("ZORVIK_SIMULATOR", options.simulator.toLocal8Bit());
}

bool startOnChosenInstallation(const StartOptions& options, char* argv[]) {
    if (options.simulator.isEmpty() || qgetenv("ZORVIK_SIMULATOR") == options.simulator.toLocal8Bit()) return true;
    applySimulator(options);
    ::execv("/proc/self/exe", argv);
    return false;
}

namespace {
// Names the scenario file a program wrote for itself before it started again.
constexpr char kOwnScenario[] = "QVD_OWN_SCENARIO";
}  // namespace

OwnScenario::OwnScenario(const QByteArray& scenario, char* argv[]) {
    if (qEnvironmentVariableIsSet("ZORVIK_SIMULATOR")) return;
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("qvd-scenario-XXXXXX.json")));
    file.setAutoRemove(false);
    if (!file.open() || file.write(scenario) != scenario.size() || !file.flush()) {
        file.remove();
        ok_ = false;
        return;
    }
    StartOptions options;
    options.simulator = file.fileName();
    qputenv(kOwnScenario, QFile::encodeName(options.simulator));
    ok_ = startOnChosenInstallation(options, argv);
    file.remove();
}

OwnScenario::~OwnScenario() {
    const QByteArray own = qgetenv(kOwnScenario);
    if (!own.isEmpty() && own == qgetenv("ZORVIK_SIMULATOR")) QFile::remove(QFile::decodeName(own));
}

QString programTitle(const QString& simulator) {
    QString title = QStringLiteral("QVDownload XIII");
    if (!simulator.isEmpty())
        title += QStringLiteral(" \u2014 %1 (%2)")
                     .arg(translateText(QStringLiteral("simulated")), QFileInfo(simulator).fileName());
    return title;
}

}  // namespace qvd
