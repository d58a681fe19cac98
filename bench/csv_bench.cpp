// csv-bench: `qvdownload-cli decode FILE --csv OUT` of a G3 reader's full
// bank beside Python's csv.reader reading the CSV file the program wrote.
// The aim is a ratio of 2 or less: writing the table should cost about what
// reading it back costs.
//
// The raw file is what a download of a full first bank saves: the reader's
// head and 64 KiB of patrol touches in data format 07 as the simulator's
// reader records them. The program runs on a simulated installation on
// virtual time with nothing attached, so that the figure is the program's
// work and not an adapter's waits. Each side is run several times; the
// medians are printed.
//
//   csv-bench [--runs N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fuzz/idle_library_state.h"
#include "chips/raw_download_file.h"
#include "foundation/date_time.h"
#include "scenario/g3_reader_scenario.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBank = 65536;
constexpr uint8_t kFirmware = 2;
// More touches than a bank holds; the bank takes the first 64 KiB.
constexpr uint32_t kTouches = 20000;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kReadCsv =
    "import csv,sys; sum(1 for _ in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))";

constexpr const char* kScenario = R"({
  "name": "csv bench",
  "time": "virtual",
  "usbAdapter": { "description": "VARNO adapter KWD", "identity": "8100000000C1D2EF", "hardwareModel": 7, "eeprom": "04" }
})";

// The raw download file of a full first bank; returns the events it decodes to.
int32_t writeFullBank(const fs::path& file) {
    const double evening = *zorvik::encodeDateTime(2026, 11, 2, 18, 0, 0, 0);
    const auto settings = kwsim::g3FactorySettings(20261213, "csv bench", false);
    std::vector<uint8_t> bank = kwsim::g3PatrolEvents(settings, evening, kTouches, 5);
    if (bank.size() < kBank) throw std::runtime_error("the touches do not fill a bank");
    bank.resize(kBank);
    const auto block = zorvik::readerFileBlock(kFirmware, evening + 30, kBank, settings);
    zorvik::writeRawDownloadFile(file, block, bank);
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    if (zorvik::chipLoadAndProcess(state, file) != 0) throw std::runtime_error("the bank does not decode");
    return state.events.Count;
}

// Seconds the program takes, its output thrown away; exits on a failure.
double timed(const std::vector<std::string>& arguments, const char* simulator) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        if (simulator != nullptr) setenv("ZORVIK_SIMULATOR", simulator, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", arguments[0].c_str(), status);
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 7;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
    const fs::path folder = fs::temp_directory_path() / ("csv-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path raw = folder / "bank.qvd";
    const fs::path csv = folder / "bank.csv";
    const fs::path scenario = folder / "nothing_attached.json";
    std::ofstream(scenario) << kScenario;

    const int32_t events = writeFullBank(raw);
    const std::vector<std::string> decode = {QVD_CLI, "decode", raw.string(), "--csv", csv.string()};
    const std::vector<std::string> read = {kPython, "-c", kReadCsv, csv.string()};
    std::vector<double> program;
    std::vector<double> python;
    for (int i = 0; i < runs; ++i) {
        program.push_back(timed(decode, scenario.c_str()));
        python.push_back(timed(read, nullptr));
    }
    const double programS = median(program);
    const double pythonS = median(python);
    std::printf("full bank: %zu bytes, %d events, CSV %ju bytes; medians of %d runs\n", kBank, events,
                static_cast<uintmax_t>(fs::file_size(csv)), runs);
    std::printf("  qvdownload-cli decode --csv  %8.1f ms\n", programS * 1e3);
    std::printf("  python3 csv.reader           %8.1f ms\n", pythonS * 1e3);
    std::printf("  ratio                        %8.2f (aim: 2 or less)\n", programS / pythonS);
    fs::remove_all(folder);
    return 0;
}
