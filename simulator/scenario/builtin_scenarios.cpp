// The scenarios built into the simulator.
#include <optional>
#include <string>

#include "simulator.h"

namespace kwsim {

namespace {

// Every adapter kind a host can select, each with a DS1996 transfer chip
// that holds last night's patrol rounds of three readers. It runs on real
// time, so that a user can watch the adapters power up and the pages go by.
const char* const kDemo = R"({
  "name": "demo",
  "time": "real",
  "serialAdapter": {
    "port": "COM1",
    "identity4": "00 12 A4 F1",
    "hardwareModel": 1,
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFEE", "transfer": { "seed": 1 } } ]
  },
  "oneWireAdapter": {
    "port": 1,
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFEF", "transfer": { "seed": 2 } } ]
  },
  "usbAdapter": {
    "description": "VARNO adapter KWD",
    "identity": "8100000000C1D2EF",
    "hardwareModel": 7,
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFF0", "transfer": { "seed": 3 } } ]
  }
})";

}  // namespace

std::optional<std::string> Simulator::builtin(const std::string& name) {
    if (name == "demo") return std::string(kDemo);
    return std::nullopt;
}

}  // namespace kwsim
