// The scenarios built into the simulator, by name. They stand apart from
// the simulator itself so that a host program can read what a built-in
// installation holds (its ports, its USB adapter) without building one.
#pragma once

#include <optional>
#include <string>

namespace kwsim {

// The JSON text of "demo" or "demo-g3"; nothing for any other name.
std::optional<std::string> builtinScenario(const std::string& name);

}  // namespace kwsim
