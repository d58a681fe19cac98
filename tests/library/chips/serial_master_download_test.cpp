// The 1-Wire driver adapter (model 3) on a serial 1-Wire master, selected by
// the scenario: the demonstration transfer chip downloads to the same events
// as on the simulated driver, on a DS2480B and on a passive master. On one
// bus with the adapter's own chip, the chip comes to the probe after the
// adapter is identified.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "library/chips/chip_installation.h"

namespace zorvik {
namespace {

using nlohmann::json;
using test::ChipInstallation;

struct Download {
    uint8_t status = 0xEE;
    int32_t bytes = 0;
    std::vector<rEvent> events;
    std::string log;
};

Download downloadDemoChip(const std::string& master) {
    const bool serial = master != "driver";
    const json chip = {{"type", "DS1996"},
                       {"serial", "0x000000C0FFEF"},
                       {"transfer", {{"seed", 2}}},
                       {"attached", !serial}};
    ChipInstallation rig(ZV_MODEL_KWC, chip, {{"master", master}});
    Download result;
    result.status = rig.open();
    if (result.status == ZV_OK) {
        if (serial) rig.simulator.probe(kwsim::Simulator::AdapterKind::OneWireDriver)->attach(rig.chip());
        result.status = chipTouch(*rig.state);
    }
    if (result.status == ZV_OK) result.status = chipDownload(*rig.state);
    result.bytes = rig.state->downloadedBytes;
    result.events.assign(rig.state->events.Event, rig.state->events.Event + rig.state->events.Count);
    result.log = rig.log();
    return result;
}

class SerialMasterDownload : public ::testing::TestWithParam<const char*> {};

TEST_P(SerialMasterDownload, DemoTransferChipGivesTheSameEventsAsTheSimulatedDriver) {
    const Download reference = downloadDemoChip("driver");
    ASSERT_EQ(reference.status, ZV_OK) << reference.log;
    ASSERT_GT(reference.bytes, 1000);

    const Download download = downloadDemoChip(GetParam());
    ASSERT_EQ(download.status, ZV_OK) << download.log;
    EXPECT_EQ(download.bytes, reference.bytes);
    ASSERT_EQ(download.events.size(), reference.events.size());
    for (size_t i = 1; i < download.events.size(); ++i) {  // event 1 carries the time of each decode
        EXPECT_EQ(std::memcmp(&download.events[i], &reference.events[i], sizeof(rEvent)), 0) << "event " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Masters, SerialMasterDownload, ::testing::Values("ds2480b", "passive"));

}  // namespace
}  // namespace zorvik
