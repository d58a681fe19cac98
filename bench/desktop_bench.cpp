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
//   FullDownload      the memory of the program (resident, and its peak)
//                     before and after the chip download command has taken a
//                     reader's full first bank into the list and the table.
//
// The bench runs on its own virtual-time installation: a USB adapter with a
// G3 reader whose first bank is full. The library picks its installation
// when it is loaded, so the bench starts itself again on it.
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
#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kLines = 65536;

// Virtual time, so that the figures are the program's work and not the
// adapter's waits. 7 200 touches fill most of the reader's first bank.
constexpr const char* kScenario = R"({
  "name": "desktop bench",
  "time": "virtual",
  "usbAdapter": {
    "description": "VARNO adapter KWD",
    "identity": "8100000000C1D2EF",
    "hardwareModel": 7,
    "eeprom": "04",
    "reader": { "firmware": 2, "serial": 20261213, "events": { "touches": 7200, "seed": 5 } }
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

void FullDownload(benchmark::State& run) {
    English english;
    QTemporaryDir files;
    for (auto _ : run) {
        std::unique_ptr<qvd::MTCommunication> communication = usbCommunication();
        qvd::TfMainDW window(english.translation, english.language, {});
        const bool ready = qvd::openProgramSession(*communication);
        if (!ready) std::abort();
        qvd::Settings settings;
        qvd::TfWait wait;
        qvd::ProgramChipDownload download(window, wait, *communication, settings, files.path() + u'/');
        window.show();
        window.InitPrg(ready);
        if (!QTest::qWaitForWindowExposed(&window)) std::abort();
        run.counters["before_MiB"] = statusMiB("VmRSS");

        window.findChild<QAction*>(QStringLiteral("amiChipDownloads"))->trigger();
        QApplication::processEvents();

        run.counters["after_MiB"] = statusMiB("VmRSS");
        run.counters["peak_MiB"] = statusMiB("VmHWM");
        run.counters["events"] = download.kbmNuvEvent.rowCount();
        run.counters["lines"] = window.messages()->rowCount();
        if (download.kbmNuvEvent.rowCount() < 7200) std::abort();
        communication->CloseCommunication();
    }
}

BENCHMARK(MainWindowShown)->Unit(benchmark::kMillisecond);
BENCHMARK(MessageList)->Unit(benchmark::kMillisecond);
BENCHMARK(ProgramStartUsb)->Unit(benchmark::kMillisecond);
BENCHMARK(FullDownload)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const qvd::OwnScenario installation(kScenario, argv);
    if (!installation.ok()) return 1;
    QApplication app(argc, argv);
    // The bench runs in English without a workbook, on purpose.
    QLoggingCategory::setFilterRules(QStringLiteral("qvd.translation.warning=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
