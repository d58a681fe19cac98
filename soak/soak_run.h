// One run of the fault soak: a simulated installation with random faults,
// driven through the steps the desktop takes (start communication, touch,
// download and save, clear when that succeeded), then judged against what
// the simulated chip or reader held before.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soak {

enum class Target { Model1, Model3, Model5, Model7, G3, G2 };

inline constexpr std::array<Target, 6> kTargets = {Target::Model1, Target::Model3, Target::Model5,
                                                   Target::Model7, Target::G3,     Target::G2};

std::string_view targetName(Target target);
std::optional<Target> targetNamed(std::string_view name);

struct RunResult {
    uint8_t status = 0;  // what the download and save returned
    // Each fault the run drew, as the scenario writes it.
    std::vector<std::string> faults;
    // Status 0 and everything handed back and saved equals what was held
    // (or an empty chip or reader reported as such).
    bool clean = false;
    // Status 0, but the events, the downloaded bytes or the saved file
    // differ from what the chip or reader held.
    bool silentCorruption = false;
    // The chip or reader lost its data while no complete file of them was
    // saved.
    bool clearedWithoutSave = false;
    // A step of the library threw (its export would have returned 232 or
    // 231).
    bool threw = false;
    // What differed, for the report.
    std::string finding;
};

// The run of this seed on the target; its files go to `folder`, which it
// empties again.
RunResult runOnce(Target target, uint32_t seed, const std::filesystem::path& folder);

}  // namespace soak
