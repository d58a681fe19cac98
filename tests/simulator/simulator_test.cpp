// A scenario built into a whole simulated installation, driven by the
// library's transports through the platform it offers.
#include "simulator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "chips/chip_operations.h"
#include "chips/communication.h"
#include "devices/downloader_device.h"
#include "devices/g3_download.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/library_state.h"
#include "onewire/nvram_chip.h"

namespace kwsim {
namespace {

using nlohmann::json;

json demoOnVirtualTime() {
    json scenario = json::parse(*Simulator::builtin("demo"));
    scenario["time"] = "virtual";
    return scenario;
}

class DemoInstallationTest : public ::testing::TestWithParam<uint8_t> {
protected:
    zorvik::VirtualClock clock{0, 46368.375};
    Simulator simulator{demoOnVirtualTime(), clock};
    std::unique_ptr<zorvik::LibraryState> state = std::make_unique<zorvik::LibraryState>(simulator.platform());
};

// Identifies the adapter, finds the chip and reads its info page through the
// transports of the selected model.
TEST_P(DemoInstallationTest, EveryAdapterModelReachesItsTransferChip) {
    const uint8_t model = GetParam();
    zorvik::LibraryState& s = *state;
    s.downloader.model = model;
    s.downloader.port = "COM1";
    ASSERT_EQ(zorvik::startCommunication(s), ZV_OK) << s.runtime.log().full();

    ASSERT_EQ(zorvik::downloaderGetNumber(s), ZV_OK) << s.runtime.log().full();
    EXPECT_TRUE(zorvik::id8CrcValid(s.downloader.id)) << zorvik::id8ToStr(s.downloader.id);
    ASSERT_EQ(zorvik::findChipOnAdapter(s), ZV_OK) << s.runtime.log().full();
    const Simulator::AdapterKind kind = model == ZV_MODEL_KWC   ? Simulator::AdapterKind::OneWireDriver
                                        : model == ZV_MODEL_KWD ? Simulator::AdapterKind::Usb
                                                                : Simulator::AdapterKind::Serial;

    auto* chip = dynamic_cast<NvramChip*>(simulator.probe(kind)->devices().front());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(zorvik::id8ToStr(s.chip.ID), zorvik::id8ToStr(zorvik::id8FromBusOrder(chip->rom().data())));

    s.chip.TechInfo.PageLength = 32;
    std::array<uint8_t, 32> page{};
    const uint8_t read = model == ZV_MODEL_KWC ? s.kwc.readPage(0, page.data()) : s.kwau.readPage(0, page);
    ASSERT_EQ(read, ZV_OK) << s.runtime.log().full();
    EXPECT_EQ(std::string(page.begin(), page.begin() + 3), "KWC");
    EXPECT_EQ(page[7], 0x00) << "a transfer chip";
    const uint16_t end = static_cast<uint16_t>(page[3] | (page[4] << 8));
    EXPECT_GT(end, 32 + 1000) << "the night's rounds follow the info page";
    EXPECT_EQ(zorvik::calcCrc16(page.data(), 29), page[30] | (page[31] << 8));

    EXPECT_EQ(zorvik::closeCommunication(s), ZV_OK);
}

INSTANTIATE_TEST_SUITE_P(Models, DemoInstallationTest, ::testing::Values(1, 3, 5, 7));

TEST(ScenarioTest, MistakesAreNamedByTheirKey) {
    struct Case {
        const char* scenario;
        const char* message;
    };
    const Case cases[] = {
        {R"({"serialAdapter": {"chips": [{"type": "DS2000"}]}})", "serialAdapter"},
        {R"({"usbAdapter": {"chips": [{"type": "DS1996", "serial": "0xZZ"}]}})", "chips[0].serial"},
        {R"({"usbAdapter": {"identity": "0C00000012A4F13B"}})", "usbAdapter.identity: CRC8"},
        {R"({"serialAdapter": {"faults": [{"kind": "melt"}]}})", "serialAdapter.faults[0].kind"},
        {R"({"oneWireAdapter": {"chips": [{"type": "DS1990A", "transfer": {}}]}})", "chips[0].transfer"},
        {R"({"usbAdapter": {"chips": [{"memory": [{"offset": 8190, "hex": "010203"}]}]}})", "does not fit"},
        {R"({"usbAdapter": {"g2Reader": {"generation": 3}}})", "usbAdapter.g2Reader.generation"},
        {R"({"usbAdapter": {"g2Reader": {"touches": [{"time": "2026-12-13T06:00:00", "id": "0102"}]}}})",
         "g2Reader.touches[0].id"},
        {R"([1, 2])", "expected a JSON object"},
        {R"({"usbAdapter": {"faults": "04"}})", "usbAdapter.faults: expected a list"},
        {R"({"serialAdapter": {"chips": 5}})", "serialAdapter.chips: expected a list"},
        {R"({"usbAdapter": {"zrbUnits": {"a": 1}}})", "usbAdapter.zrbUnits: expected a list"},
        {R"({"usbAdapter": {"chips": [{"memory": "00"}]}})", "chips[0].memory: expected a list"},
        {R"({"usbAdapter": {"chips": [{"memory": [{"offset": 0}]}]}})", "chips[0].memory[0].hex: missing"},
        {R"({"usbAdapter": {"chips": [{"faults": {"stuckBits": 3}}]}})", "faults.stuckBits: expected a list"},
        {R"({"usbAdapter": {"chips": [{"faults": {"stuckBits": [7]}}]}})", "stuckBits[0].address: missing"},
        {R"({"usbAdapter": {"g2Reader": {"touches": "x"}}})", "g2Reader.touches: expected a list"},
        {R"({"oneWireAdapter": {"chips": [{"type": "DS1995", "transfer": {"seed": 4, "evening": "2026-12-12"}}]}})",
         "oneWireAdapter.chips[0].transfer"},
        {R"({"usbAdapter": {"reader": {"settings": "00"}, "faults": [{"kind": "link-loss", "readerCommand": 256}]}})",
         "usbAdapter.faults[0].readerCommand"},
        {R"({"usbAdapter": {"reader": {"firmware": 300}}})", "usbAdapter.reader"},
        {R"({"usbAdapter": {"reader": {"events": {"from": "1990-01-01"}}}})", "usbAdapter.reader.events"},
        {R"({"usbAdapter": {"usbId": "0403"}})", "usbAdapter.usbId"},
        {R"({"usbAdapter": {"usbId": "0403:6001,0403:6010"}})", "usbAdapter.usbId"},
        {R"({"oneWireAdapter": {"master": "usb"}})", "oneWireAdapter.master"},
        {R"({"oneWireAdapter": {"master": "passive", "faults": {"noPresence": true}}})",
         "oneWireAdapter.faults.noPresence"},
        {R"({"oneWireAdapter": {"master": "driver", "faults": {"noMaster": true}}})", "oneWireAdapter.faults.noMaster"},
        {R"({"oneWireAdapter": {"master": "ds2480b", "port": true}})", "oneWireAdapter.port"},
        {R"({"usbAdapter": {"chips": [{"arrivesAfterMs": -1}]}})", "chips[0].arrivesAfterMs"},
        {R"({"usbAdapter": {"chips": [{"leavesAfterMs": "soon"}]}})", "chips[0].leavesAfterMs"},
        {R"({"usbAdapter": {"chips": [{"arrivesAfterMs": 2000, "leavesAfterMs": 2000}]}})",
         "chips[0].leavesAfterMs: not after arrivesAfterMs"},
        {R"({"usbAdapter": {"g2Reader": [{"arrivesAfterMs": 3000, "leavesAfterMs": 1000}]}})",
         "g2Reader[0].leavesAfterMs: not after arrivesAfterMs"},
        {R"({"usbAdapter": {"reader": [{"leavesAfterMs": 2000}, {"arrivesAfterMs": 1999}]}})",
         "usbAdapter.reader[1]: another reader is plugged in"},
        {R"({"usbAdapter": {"g2Reader": {"arrivesAfterMs": 500}, "reader": {"leavesAfterMs": 1000}}})",
         "usbAdapter.reader: another reader is plugged in"},
        {R"({"usbAdapter": {"g2Reader": [{"generation": 3}]}})", "usbAdapter.g2Reader[0].generation"},
    };
    for (const Case& c : cases) {
        zorvik::VirtualClock clock;
        try {
            Simulator simulator(json::parse(c.scenario), clock);
            ADD_FAILURE() << c.scenario << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.scenario << " -> " << error.what();
        }
    }
    EXPECT_THROW(Simulator::load("/nonexistent/scenario.json"), std::invalid_argument);
}

// A scenario file's text goes through the loader, which gives the
// simulator its own clock from the scenario's "time" and "now": whatever the
// text holds, a mistake is an invalid_argument that names it.
TEST(ScenarioTest, ScenarioTextsThatAreNoScenarioAreNamed) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"5", "expected a JSON object"},
        {R"("demo")", "expected a JSON object"},
        {"null", "expected a JSON object"},
        {"[1, 2]", "expected a JSON object"},
        {R"({"time": 5})", "scenario.time: expected a text"},
        {R"({"time": ["real"]})", "scenario.time: expected a text"},
        {R"({"now": 5})", "now"},
        {"{", "is not valid JSON"},
        {"1e999", "is not valid JSON"},
        {R"({"name": "a", "now": -1e400})", "is not valid JSON"},
    };
    for (const Case& c : cases) {
        try {
            Simulator::fromText(c.text, "case");
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.text << " -> " << error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.text << " -> " << error.what();
        }
    }
}

TEST(ScenarioTest, TheDocumentedExampleBuilds) {
    std::ifstream doc(std::string(ZORVIK_SOURCE_DIR) + "/docs/simulator.md");
    ASSERT_TRUE(doc) << "docs/simulator.md";
    std::stringstream text;
    text << doc.rdbuf();
    const std::string all = text.str();
    const size_t start = all.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = all.find("```", start + 8);
    const json example = json::parse(all.substr(start + 8, end - start - 8));
    zorvik::VirtualClock clock;
    Simulator simulator(example, clock);
    EXPECT_EQ(simulator.name(), "night shift");
    EXPECT_NE(simulator.serialAdapter(), nullptr);
    EXPECT_NE(simulator.oneWireDriver(), nullptr);
    EXPECT_NE(simulator.usbAdapter(), nullptr);
    EXPECT_NE(simulator.device("transfer"), nullptr);
}

// The G3 demonstration: a reader set up at the factory with a night of
// touches whose event count the reader reports as used bytes + 1.
TEST(ScenarioTest, DemoG3HasAReaderFullOfTouches) {
    json scenario = json::parse(*Simulator::builtin("demo-g3"));
    scenario["time"] = "virtual";
    zorvik::VirtualClock clock{0, 46368.375};
    Simulator simulator(scenario, clock);
    ASSERT_NE(simulator.g3Reader(), nullptr);
    G3Reader& reader = *simulator.g3Reader();
    EXPECT_EQ(reader.firmware(), 2);
    EXPECT_GT(reader.usedBytes(), 360u * 4);  // a time byte, a seconds byte and three identifier bytes per touch
    const auto& settings = reader.settings();
    EXPECT_EQ(std::vector<uint8_t>(settings.begin() + 0x08, settings.begin() + 0x10),
              (std::vector<uint8_t>{0x20, 0x26, 0x04, 0x12, 0x3C, 0x26, 0x35, 0x01}));
    EXPECT_EQ(std::string(settings.begin() + 0x10, settings.begin() + 0x27), "Night round, north gate");
    EXPECT_EQ(simulator.probe(Simulator::AdapterKind::Usb)->devices().size(), 0u);
}

// The DS2480B demonstration: the library's serial 1-Wire driver on the
// simulated line, the adapter's chip and the transfer chip on one bus. The
// transfer chip comes to the probe two seconds in, after the adapter is
// identified, as a user touches it.
TEST(ScenarioTest, DemoDs2480bTouchesItsTransferChipAfterTheAdapterIsKnown) {
    json scenario = json::parse(*Simulator::builtin("demo-ds2480b"));
    scenario["time"] = "virtual";
    zorvik::VirtualClock clock{0, 46368.375};
    Simulator simulator(scenario, clock);
    ASSERT_NE(simulator.serialOneWireDriver(), nullptr);
    EXPECT_EQ(simulator.oneWireDriver(), nullptr) << "no call-level driver";
    zorvik::LibraryState s(simulator.platform());
    s.downloader.model = ZV_MODEL_KWC;
    s.downloader.port = "COM1";
    ASSERT_EQ(zorvik::startCommunication(s), ZV_OK) << s.runtime.log().full();
    EXPECT_EQ(simulator.serialOneWireDriver()->masterKind(), "DS2480B");
    ASSERT_EQ(zorvik::downloaderGetNumber(s), ZV_OK) << s.runtime.log().full();
    EXPECT_EQ(s.downloader.id.bytes[0], Ds1990a::kFamily);
    EXPECT_NE(zorvik::findChipOnAdapter(s), ZV_OK) << "nothing on the probe yet";

    clock.advance(2000);
    ASSERT_EQ(zorvik::findChipOnAdapter(s), ZV_OK) << s.runtime.log().full();
    const OneWireDevice* transfer = simulator.device("transfer");
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(zorvik::equalId(s.chip.ID, zorvik::id8FromBusOrder(transfer->rom().data())));
}

// Chips come to the probe and leave it again on the scenario's timetable:
// each touch finds the chip that lies there at that moment, and nothing
// between two chips or after the last.
TEST(ScenarioTest, ChipsComeAndGoOneAfterAnother) {
    zorvik::VirtualClock clock;
    Simulator simulator(json::parse(R"({"usbAdapter": {"hardwareModel": 7, "chips": [
        {"name": "first", "serial": "0x000000000001", "leavesAfterMs": 1000},
        {"name": "second", "serial": "0x000000000002", "arrivesAfterMs": 2000, "leavesAfterMs": 3000}]}})"),
                        clock);
    zorvik::LibraryState s(simulator.platform());
    s.downloader.model = ZV_MODEL_KWD;
    ASSERT_EQ(zorvik::startCommunication(s), ZV_OK) << s.runtime.log().full();
    auto onProbe = [&](const char* name) {
        return zorvik::findChipOnAdapter(s) == ZV_OK &&
               zorvik::equalId(s.chip.ID, zorvik::id8FromBusOrder(simulator.device(name)->rom().data()));
    };
    const struct {
        uint64_t atMs;
        const char* present;  // nullptr: nothing on the probe
    } timetable[] = {{500, "first"}, {1500, nullptr}, {2500, "second"}, {3500, nullptr}};
    for (const auto& moment : timetable) {
        ASSERT_LT(clock.elapsedMs(), moment.atMs);
        clock.advance(static_cast<uint32_t>(moment.atMs - clock.elapsedMs()));
        if (moment.present != nullptr) {
            EXPECT_TRUE(onProbe(moment.present)) << moment.atMs << " ms: " << s.runtime.log().full();
        } else {
            EXPECT_NE(zorvik::findChipOnAdapter(s), ZV_OK) << moment.atMs << " ms";
        }
    }
}

// Readers are plugged into the USB adapter and pulled out again on the
// scenario's timetable, as chips come and go, and take the adapter from a
// chip while they are in: each touch finds what is there at that moment.
TEST(ScenarioTest, ReadersComeAndGoOneAfterAnother) {
    zorvik::VirtualClock clock;
    Simulator simulator(json::parse(R"({"usbAdapter": {"hardwareModel": 7,
        "chips": [{"name": "chip", "serial": "0x000000000001", "leavesAfterMs": 1000},
                  {"name": "under", "serial": "0x000000000002", "arrivesAfterMs": 6000}],
        "g2Reader": [{"serial": 200101, "arrivesAfterMs": 2000, "leavesAfterMs": 3000}],
        "reader": [{"serial": 20260001, "arrivesAfterMs": 4000, "leavesAfterMs": 5000},
                   {"serial": 20260002, "arrivesAfterMs": 6000}]}})"),
                        clock);
    ASSERT_NE(simulator.g3Reader(1), nullptr);
    EXPECT_EQ(simulator.g3Reader(2), nullptr);
    zorvik::LibraryState s(simulator.platform());
    s.downloader.model = ZV_MODEL_KWD;
    ASSERT_EQ(zorvik::startCommunication(s), ZV_OK) << s.runtime.log().full();
    const struct {
        uint64_t atMs;
        const char* chip;     // the chip the touch finds, if any
        uint8_t generation;   // else the reader's: 1 a G2, 3 a G3, 0 nothing at all
        int64_t serial;       // a G3 reader's serial number
    } timetable[] = {{500, "chip", 0, 0},  {1500, nullptr, 0, 0}, {2500, nullptr, 1, 0},
                     {3500, nullptr, 0, 0}, {4500, nullptr, 3, 20260001}, {5500, nullptr, 0, 0},
                     {6500, nullptr, 3, 20260002}};
    for (const auto& moment : timetable) {
        SCOPED_TRACE(moment.atMs);
        ASSERT_LT(clock.elapsedMs(), moment.atMs);
        clock.advance(static_cast<uint32_t>(moment.atMs - clock.elapsedMs()));
        const uint8_t status = zorvik::findChipOnAdapter(s);
        if (moment.chip == nullptr && moment.generation == 0) {
            EXPECT_NE(status, ZV_OK);
            continue;
        }
        ASSERT_EQ(status, ZV_OK) << s.runtime.log().full();
        EXPECT_EQ(s.chip.Sensor != 0, moment.generation != 0);
        if (moment.chip != nullptr) {
            EXPECT_TRUE(zorvik::equalId(s.chip.ID, zorvik::id8FromBusOrder(simulator.device(moment.chip)->rom().data())));
        } else {
            EXPECT_EQ(s.chip.SensorInfo.Hardware, moment.generation);
        }
        if (moment.generation == 3) {
            EXPECT_EQ(s.chip.SensorInfo.Serial, moment.serial);
        }
    }
}

// A G3 reader pulled out while its event memory streams sends nothing more:
// the library loses the link, finds no reader to shake hands with again,
// and the reader keeps its events.
TEST(ScenarioTest, AReaderPulledOutDuringItsDownloadKeepsItsEvents) {
    zorvik::VirtualClock clock;
    Simulator simulator(json::parse(R"({"usbAdapter": {"hardwareModel": 7,
        "reader": {"events": {"touches": 4000, "seed": 2}, "leavesAfterMs": 300}}})"),
                        clock);
    zorvik::LibraryState s(simulator.platform());
    s.downloader.model = ZV_MODEL_KWD;
    ASSERT_EQ(zorvik::startCommunication(s), ZV_OK) << s.runtime.log().full();
    ASSERT_EQ(zorvik::findChipOnAdapter(s), ZV_OK) << s.runtime.log().full();
    const G3Reader& reader = *simulator.g3Reader();
    const uint32_t used = reader.usedBytes();
    bool beyond = false;
    EXPECT_EQ(zorvik::g3Collect(s, beyond, nullptr), ZV_STATUS_KWU_HANDSHAKE) << s.runtime.log().full();
    EXPECT_GT(clock.elapsedMs(), 300u) << "the stream ran until the reader left";
    EXPECT_EQ(reader.usedBytes(), used);
    EXPECT_EQ(reader.deletions(), 0u);
    EXPECT_NE(zorvik::findChipOnAdapter(s), ZV_OK) << "nothing is plugged in any more";
}

// Closing a session that never opened retries for its budget; the refused
// calls cost virtual time, so it ends instead of spinning.
TEST(ScenarioTest, AdapterKindsNotInTheScenarioOpenNothing) {
    zorvik::VirtualClock clock;
    Simulator simulator(json::parse(R"({"usbAdapter": {}})"), clock);
    zorvik::LibraryState state(simulator.platform());
    state.downloader.port = "COM1";
    for (uint8_t model : {ZV_MODEL_KWA, ZV_MODEL_KWC}) {
        state.downloader.model = model;
        EXPECT_NE(zorvik::startCommunication(state), ZV_OK) << static_cast<int>(model);
        const uint64_t before = clock.elapsedMs();
        EXPECT_NE(zorvik::closeCommunication(state), ZV_OK) << static_cast<int>(model);
        EXPECT_GE(clock.elapsedMs() - before, 1000u) << static_cast<int>(model);
    }
    state.downloader.model = ZV_MODEL_KWD;
    EXPECT_EQ(zorvik::startCommunication(state), ZV_OK);
    EXPECT_EQ(zorvik::downloaderGetNumber(state), ZV_OK);
}

}  // namespace
}  // namespace kwsim
