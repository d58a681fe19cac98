// desktop-bench: the main window on the offscreen platform, each figure beside
// the least the same work costs in Qt alone.
//
//   MainWindowShown   making TfMainDW and showing it until it is exposed,
//                     beside an empty QMainWindow; "ratio" is the first over
//                     the second.
//   MessageList       65 536 lines added to the shown window's lbMain, beside
//                     the same lines added to a bare QStringListModel.
//   ProgramStartUsb   the program's start on the simulated USB adapter: the
//                     main window made, the session opened, the window shown
//                     and its commands enabled, beside an empty QMainWindow.
//   FullBankDownload  the memory of the program (resident, and its peak)
//                     before and after the chip download command has taken a
//                     whole 64 KiB bank of reader data (some 13 000 events)
//                     into the list and the table, measured in a process of
//                     its own that does nothing else, so that no earlier
//                     figure's memory counts.
//
// The bench runs on its own virtual-time installation: a USB adapter with a
// G3 reader holding more touches than its first bank, so that the download
// takes that bank whole. The library picks its installation when it is
// loaded, so the bench starts itself again on it.
#include <benchmark/benchmark.h>

#include "desktop/core/mt_communication.h"
#include "desktop/core/settings.h"
#include "desktop/core/start_options.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/wait_window.h"

#include <QAction>
#include <QProcess>
#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kLines = 65536;

// Virtual time, so that the figures are the program's work and not the
// adapter's waits. 20 000 touches run past the first of the reader's two
// banks; a download takes the first bank whole.
constexpr const char* kScenario = R"({
  "name": "desktop bench",
  "time": "virtual",
  "usbAdapter": {
    "description": "VARNO adapter KWD",
    "identity": "8100000000C1D2EF",
    "hardwareModel": 7,
    "eeprom": "04",
    "reader": { "firmware": 2, "serial": 20261213, "eeprom1024": true, "events": { "touches": 20000, "seed": 5 } }
  }
})";

// A figure of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The window in English: no workbook in an empty folder.
struct English {
    QTemporaryDir folder;
    QString language = QStringLiteral("ENG");
    qvd::MTTranslate translation{folder.filePath(QStringLiteral("Quorvan.translate.xls")), language};
};

template <typename Window, typename Make>
Seconds timeShown(Make make) {
    const auto start = Clock::now();
    std::unique_ptr<Window> window = make();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
    const auto end = Clock::now();
    return end - start;
}

// The mean time of each and the first over the second.
void besideEmptyWindow(benchmark::State& run, const char* name, Seconds program, Seconds empty) {
    const auto iterations = static_cast<double>(run.iterations());
    run.counters[name] = program.count() / iterations;
    run.counters["empty_window_s"] = empty.count() / iterations;
    run.counters["ratio"] = program / empty;
}

void MainWindowShown(benchmark::State& run) {
    English english;
    Seconds program{};
    Seconds empty{};
    for (auto _ : run) {
        program += timeShown<qvd::TfMainDW>([&] {
            return std::make_unique<qvd::TfMainDW>(english.translation, english.language, qvd::TfMainDW::Hooks{});
        });
        empty += timeShown<QMainWindow>([] { return std::make_unique<QMainWindow>(); });
    }
    besideEmptyWindow(run, "main_window_s", program, empty);
}

void MessageList(benchmark::State& run) {
    English english;
    const QString line = QStringLiteral("12.12.2026 21:17:04  Checkpoint 17, north gate  Guard 0004");
    Seconds window{};
    Seconds model{};
    for (auto _ : run) {
        run.PauseTiming();
        qvd::TfMainDW shown(english.translation, english.language, {});
        shown.show();
        if (!QTest::qWaitForWindowExposed(&shown)) std::abort();
        QStringListModel bare;
        run.ResumeTiming();

        auto start = Clock::now();
        for (int i = 0; i < kLines; ++i) shown.addMessage(line);
        QApplication::processEvents();  // the list lays the lines out
        window += Clock::now() - start;

        start = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            const int row = bare.rowCount();
            bare.insertRows(row, 1);
            bare.setData(bare.index(row), line);
        }
        model += Clock::now() - start;

        run.PauseTiming();
        if (shown.messages()->rowCount() != kLines || bare.rowCount() != kLines) std::abort();
        run.ResumeTiming();
    }
    const auto iterations = static_cast<double>(run.iterations());
    run.counters["lbMain_s"] = window.count() / iterations;
    run.counters["bare_model_s"] = model.count() / iterations;
    run.counters["ratio"] = window / model;
}

// The session on the simulated USB adapter, as the program opens it.
std::unique_ptr<qvd::MTCommunication> usbCommunication() {
    auto communication = std::make_unique<qvd::MTCommunication>();
    communication->Downloader().Setup(ZV_MODEL_KWD, QStringLiteral("COM1"));
    return communication;
}

void ProgramStartUsb(benchmark::State& run) {
    English english;
    Seconds program{};
    Seconds empty{};
    for (auto _ : run) {
        std::unique_ptr<qvd::MTCommunication> communication;
        program += timeShown<qvd::TfMainDW>([&] {
            communication = usbCommunication();
            auto window =
                std::make_unique<qvd::TfMainDW>(english.translation, english.language, qvd::TfMainDW::Hooks{});
            const bool ready = qvd::openProgramSession(*communication);
            if (!ready) std::abort();
            window->InitPrg(ready);
            return window;
        });
        run.PauseTiming();
        communication->CloseCommunication();
        run.ResumeTiming();
        empty += timeShown<QMainWindow>([] { return std::make_unique<QMainWindow>(); });
    }
    besideEmptyWindow(run, "program_start_s", program, empty);
}

// The option that makes the bench the clean process of FullBankDownload.
constexpr const char* kFullBankProcess = "--full-bank-download";
constexpr int kFullBank = 65536;
// Bytes of a marker-layout touch with seconds: time, seconds, 3-byte identifier.
constexpr int kTouchBytes = 5;

// The download of a full bank in this process; prints its figures as
// "name value" lines. False when the download did not take a whole bank.
bool fullBankDownload() {
    English english;
    QTemporaryDir files;
    std::unique_ptr<qvd::MTCommunication> communication = usbCommunication();
    qvd::TfMainDW window(english.translation, english.language, {});
    const bool ready = qvd::openProgramSession(*communication);
    if (!ready) return false;
    qvd::Settings settings;
    qvd::TfWait wait;
    qvd::ProgramChipDownload download(window, wait, *communication, settings, files.path() + u'/');
    window.show();
    window.InitPrg(ready);
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    const double before = statusMiB("VmRSS");

    window.findChild<QAction*>(QStringLiteral("amiChipDownloads"))->trigger();
    QApplication::processEvents();

    std::printf("before_MiB %f\nafter_MiB %f\npeak_MiB %f\nevents %d\nlines %d\n", before, statusMiB("VmRSS"),
                statusMiB("VmHWM"), download.kbmNuvEvent.rowCount(), window.messages()->rowCount());
    communication->CloseCommunication();
    // Fewer events than a bank's bytes make touches: the bank was not whole.
    return download.kbmNuvEvent.rowCount() >= kFullBank / kTouchBytes * 9 / 10;
}

void FullBankDownload(benchmark::State& run) {
    for (auto _ : run) {
        QProcess clean;
        clean.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFullBankProcess)});
        if (!clean.waitForFinished(-1) || clean.exitCode() != 0) std::abort();
        for (const QByteArray& line : clean.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> figure = line.split(' ');
            if (figure.size() == 2) run.counters[figure[0].toStdString()] = figure[1].toDouble();
        }
    }
}

BENCHMARK(MainWindowShown)->Unit(benchmark::kMillisecond);
BENCHMARK(MessageList)->Unit(benchmark::kMillisecond);
BENCHMARK(ProgramStartUsb)->Unit(benchmark::kMillisecond);
BENCHMARK(FullBankDownload)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const qvd::OwnScenario installation(kScenario, argv);
    if (!installation.ok()) return 1;
    QApplication app(argc, argv);
    // The bench runs in English without a workbook, on purpose.
    QLoggingCategory::setFilterRules(QStringLiteral("qvd.translation.warning=false"));
    if (argc == 2 && std::strcmp(argv[1], kFullBankProcess) == 0) return fullBankDownload() ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
