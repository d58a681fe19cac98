#include "scenario/builtin_scenarios.h"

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
    "eeprom": "03",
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
    "eeprom": "04",
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFF0", "transfer": { "seed": 3 } } ]
  }
})";

// A G3 reader on the USB adapter, carried through last night's rounds: a
// few hundred touches in data format 07 with seconds. Real time, like the
// demo above.
const char* const kDemoG3 = R"({
  "name": "demo-g3",
  "time": "real",
  "usbAdapter": {
    "description": "VARNO adapter KWD",
    "identity": "8100000000C1D2EF",
    "hardwareModel": 7,
    "eeprom": "04",
    "reader": {
      "firmware": 2,
      "serial": 20260412,
      "description": "Night round, north gate",
      "events": { "touches": 360, "seed": 4 }
    }
  }
})";

// The 1-Wire driver adapter (model 3) as Linux drives one: the library's
// serial 1-Wire driver on a DS2480B line driver with the 12 V supply, or on
// a passive master. The adapter's identification chip and the probe share
// the one bus, so the transfer chip is touched to the probe two seconds in,
// once the adapter is known. Real time, like the demo above.
const char* const kDemoDs2480b = R"({
  "name": "demo-ds2480b",
  "time": "real",
  "oneWireAdapter": {
    "master": "ds2480b",
    "port": 1,
    "programmingVoltage": true,
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFEF", "transfer": { "seed": 2 },
                 "arrivesAfterMs": 2000 } ]
  }
})";

const char* const kDemoPassive = R"({
  "name": "demo-passive",
  "time": "real",
  "oneWireAdapter": {
    "master": "passive",
    "port": 1,
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFEF", "transfer": { "seed": 2 },
                 "arrivesAfterMs": 2000 } ]
  }
})";

}  // namespace

std::optional<std::string> builtinScenario(const std::string& name) {
    if (name == "demo") return std::string(kDemo);
    if (name == "demo-g3") return std::string(kDemoG3);
    if (name == "demo-ds2480b") return std::string(kDemoDs2480b);
    if (name == "demo-passive") return std::string(kDemoPassive);
    return std::nullopt;
}

}  // namespace kwsim
