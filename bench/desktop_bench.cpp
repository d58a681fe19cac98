// desktop-bench: the main window on the offscreen platform, each figure beside
// the least the same work costs in Qt alone.
//
//   MainWindowShown   making TfMainDW and showing it until it is exposed,
//                     beside an empty QMainWindow; "ratio" is the first over
//                     the second.
//   MessageList       65 536 lines added to the shown window's lbMain, beside
//                     the same lines added to a bare QStringListModel.
#include <benchmark/benchmark.h>

#include "desktop/core/translation_table.h"
#include "desktop/dialogs/main_window.h"

#include <QApplication>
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
    const auto iterations = static_cast<double>(run.iterations());
    run.counters["main_window_s"] = program.count() / iterations;
    run.counters["empty_window_s"] = empty.count() / iterations;
    run.counters["ratio"] = program / empty;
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

BENCHMARK(MainWindowShown)->Unit(benchmark::kMillisecond);
BENCHMARK(MessageList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
