// fault_soak: many simulated downloads, each with faults drawn from its own
// seed, judged against what the simulated chip or reader held. Run i uses
// seed base + i, so any run is repeated with --only <target> --seed <seed>
// --runs 1.
//
//   fault_soak [--runs N] [--seed S] [--only model1|model3|model5|model7|g3|g2] [-v]
//
// Exits 1 when a download returned 0 with data other than what was held
// (silent corruption), or a chip or reader lost data that no complete saved
// file holds; 2 on a usage error.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "soak/soak_run.h"

namespace {

struct Options {
    uint32_t runs = 1000;
    uint32_t seed = 1;
    std::optional<soak::Target> only;
    bool verbose = false;
};

struct Tally {
    uint32_t runs = 0;
    uint32_t clean = 0;
    uint32_t reported = 0;
    uint32_t silentCorruptions = 0;
    uint32_t clearedWithoutSave = 0;

    void add(const soak::RunResult& result) {
        ++runs;
        clean += result.clean ? 1 : 0;
        reported += result.status != 0 && !result.clean ? 1 : 0;
        silentCorruptions += result.silentCorruption ? 1 : 0;
        clearedWithoutSave += result.clearedWithoutSave ? 1 : 0;
    }
    void print(const char* name) const {
        std::printf("%-8s %8u %8u %9u %8u %8u\n", name, runs, clean, reported, silentCorruptions, clearedWithoutSave);
    }
};

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--runs N] [--seed S] [--only model1|model3|model5|model7|g3|g2] [-v]\n", program);
    return 2;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-v") {
            options.verbose = true;
        } else if (arg == "--runs" && hasValue) {
            options.runs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--only" && hasValue) {
            options.only = soak::targetNamed(argv[++i]);
            if (!options.only) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

void printBadRun(soak::Target target, uint32_t seed, const soak::RunResult& result) {
    std::printf("%s seed %u: status %u, %s%s%s\n", std::string(soak::targetName(target)).c_str(), seed,
                unsigned{result.status}, result.silentCorruption ? "silent corruption " : "",
                result.clearedWithoutSave ? "cleared without a complete saved file " : "", result.finding.c_str());
    for (const std::string& fault : result.faults) std::printf("    %s\n", fault.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) return usage(argv[0]);
    // A full disk is a file size limit: the write fails instead of the
    // process being ended.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fault-soak-" + std::to_string(::getpid()));

    Tally overall;
    std::map<soak::Target, Tally> perTarget;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < options->runs; ++i) {
        const uint32_t seed = options->seed + i;
        const soak::Target target = options->only.value_or(soak::kTargets[seed % soak::kTargets.size()]);
        const soak::RunResult result = soak::runOnce(target, seed, folder);
        overall.add(result);
        perTarget[target].add(result);
        // A step that threw ended as its export ends it (status 232 or 231);
        // such runs are shown too.
        if (options->verbose && (result.silentCorruption || result.clearedWithoutSave || result.threw))
            printBadRun(target, seed, result);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(folder);

    std::printf("%-8s %8s %8s %9s %8s %8s\n", "target", "runs", "clean", "reported", "silent", "cleared");
    for (const auto& [target, tally] : perTarget) tally.print(std::string(soak::targetName(target)).c_str());
    overall.print("all");
    std::printf("(reported: failures the download returned; silent: status 0 with data other than held; "
                "cleared: data lost without a complete saved file)\n");
    std::printf("%.1f runs per second\n", seconds > 0 ? overall.runs / seconds : 0.0);
    return overall.silentCorruptions > 0 || overall.clearedWithoutSave > 0 ? 1 : 0;
}
