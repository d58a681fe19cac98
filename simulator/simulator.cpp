/*
 * Builds a simulated set of adapters, probes and chips from a scenario JSON document and hands
 * them out as one platform. Text comes in through load() or fromText(), is parsed, and goes to a
 * constructor that first picks a virtual or real clock and then calls build(). build() reads the
 * serialAdapter, oneWireAdapter and usbAdapter sections in that order; each one gets a Probe with
 * its own Bus through addProbe(), which adds that probe's chips before the adapter's fault rules
 * are read. Every bus and adapter shares the one SimTime in time_. finishPlatform() fills any
 * driver slot the scenario left empty with an absent device. Every bad value fails through
 * scenario::fail with the path of its key, such as "usbAdapter.chips[2].type".
 */
#include "simulator.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "absent_devices.h"
#include "adapters/ds2480b.h"
#include "adapters/passive_line.h"
#include "foundation/date_time.h"
#include "foundation/secrets.h"
#include "onewire/chips.h"
#include "onewire/ds1977.h"
#include "onewire/ds1982.h"
#include "onewire/ds1990a.h"
#include "onewire/nvram_chip.h"
#include "platform/onewire_driver.h"
#include "platform/usb_ids.h"
#include "scenario/builtin_scenarios.h"
#include "platform/posix_serial_port.h"
#include "scenario/demo_rounds.h"
#include "scenario/g3_reader_scenario.h"
#include "scenario/info_page.h"
#include "scenario/patrol_encoder.h"
#include "scenario/scenario_values.h"

namespace kwsim {

using nlohmann::json;
using scenario::fail;

// One probe per adapter section, found by its kind through probe(). Its bus is built on the
// simulator's SimTime, so every slot on it costs time.
struct Simulator::Probe {
    AdapterKind kind;
    std::unique_ptr<Bus> bus;
    std::vector<FaultRule> faults;
};

namespace {

// A scenario's clock starts at this wall time unless it names one.
constexpr double kDefaultNow = 46368.375;  // 2026-12-12 09:00

// The fault names a scenario may give in an adapter's "faults" list. The function-local static is
// built once, on first use, and build()'s fault-rule reader looks names up in it.
const std::map<std::string, FaultKind>& faultKinds() {
    static const std::map<std::string, FaultKind> kinds = {
        {"flip-bit", FaultKind::FlipBit},         {"drop-bytes", FaultKind::DropBytes},
        {"late", FaultKind::Late},                {"status", FaultKind::Status},
        {"not-ready", FaultKind::NotReady},       {"wrong-address", FaultKind::WrongAddress},
        {"wrong-sum", FaultKind::WrongSum},       {"remove-chip", FaultKind::RemoveChip},
        {"link-loss", FaultKind::LinkLoss},       {"wrong-echo", FaultKind::WrongEcho},
        {"lost-write", FaultKind::LostWrite},     {"write-refused", FaultKind::WriteRefused},
        {"garbage", FaultKind::Garbage},
    };
    return kinds;
}

// Makes a chip model from its type name and the serial part of its ROM. fail() is noreturn, so an
// unknown type needs no return after it.
std::unique_ptr<OneWireDevice> makeChip(const std::string& type, uint64_t serial, const std::string& where) {
    if (type == "DS1996") return std::make_unique<NvramChip>(NvramChip::kDs1996, serial);
    if (type == "DS1995") return std::make_unique<NvramChip>(NvramChip::kDs1995, serial);
    if (type == "DS1977") {
        // A DS1977 gets the library's default password for both of its password arguments.
        const Ds1977::Password& password = zorvik::ds1977DefaultPassword();
        return std::make_unique<Ds1977>(serial, password, password);
    }
    if (type == "DS1982") return std::make_unique<Ds1982>(serial);
    if (type == "DS1990A") return std::make_unique<Ds1990a>(serial);
    fail(where + ".type", "unknown chip type \"" + type + "\" (DS1990A, DS1995, DS1996, DS1977, DS1982)");
}

// The night before the given moment, at 22:00.
double eveningBefore(double now) {
    // Decodes the moment, re-encodes midnight of that day, then steps back one day and forward
    // 22/24 of a day. For example, 09:00 on some day gives midnight of that day, and then 22:00 of
    // the day before. If decoding fails, the day is 0.0 and the result is -1 + 22/24.
    const std::optional<zorvik::CivilDateTime> t = zorvik::decodeDateTime(now);
    const double day = t ? *zorvik::encodeDateTime(t->year, t->month, t->day, 0, 0, 0, 0) : 0.0;
    return day - 1.0 + 22.0 / 24.0;
}

// Applies the optional "faults" object of a memory chip. "writesIgnored" is always set, to false
// when absent, so applying the object resets any earlier setting.
void applyChipFaults(MemoryChip& chip, const json& faults, const std::string& where) {
    chip.faults().setWritesIgnored(scenario::flagOr(faults, "writesIgnored", where, false));
    {
        const json& stuckBits = scenario::arrayOr(faults, "stuckBits", where);
        // Each stuck bit needs an address inside the memory (at most size - 1), a bit from 0 to 7
        // and a value of 0 or 1.
        for (size_t i = 0; i < stuckBits.size(); ++i) {
            const json& stuck = stuckBits[i];
            const std::string at = where + ".stuckBits[" + std::to_string(i) + "]";
            chip.faults().addStuckBit(
                {static_cast<uint32_t>(
                     scenario::number(scenario::member(stuck, "address", at), at, chip.memory().size() - 1)),
                 static_cast<uint8_t>(scenario::number(scenario::member(stuck, "bit", at), at, 7)),
                 static_cast<uint8_t>(scenario::number(scenario::member(stuck, "value", at), at, 1))});
        }
    }
    // Only the JSON type of the probability is checked here. The seed defaults to 1.
    if (faults.contains("flakyReads")) {
        const json& flaky = faults["flakyReads"];
        if (!flaky.contains("probability") || !flaky["probability"].is_number())
            fail(where + ".flakyReads.probability", "expected a number between 0 and 1");
        chip.faults().setFlakyReads(flaky["probability"].get<double>(),
                                    static_cast<uint32_t>(scenario::numberOr(flaky, "seed", where, 0xFFFFFFFF, 1)));
    }
    // The unstable page number may go up to 0xFFFF.
    if (faults.contains("unstablePage"))
        chip.faults().setUnstablePage(static_cast<uint32_t>(scenario::number(faults["unstablePage"], where, 0xFFFF)));
}

}  // namespace

// The caller's virtual clock, which is not owned here, drives a SimTime. Nothing in this
// constructor reads "time" or "now".
Simulator::Simulator(const json& scenario, zorvik::VirtualClock& clock) : clock_(&clock) {
    time_ = std::make_unique<SimTime>(clock);
    build(scenario);
}

// Owns its clock. With "time": "real" it uses a RealClock that is slept on. Otherwise it uses a
// VirtualClock whose wall time starts at "now", or at kDefaultNow when "now" is absent.
Simulator::Simulator(const json& scenario) {
    // The clock is chosen before build() looks at the rest.
    if (!scenario.is_object()) fail("scenario", "expected a JSON object");
    if (scenario::textOr(scenario, "time", "scenario", "virtual") == "real") {
        ownClock_ = std::make_unique<zorvik::RealClock>();
        time_ = std::make_unique<SimTime>(SimTime::realTime(*ownClock_));
    } else {
        double now = kDefaultNow;
        if (scenario.contains("now")) now = scenario::dateTime(scenario["now"], "now");
        auto clock = std::make_unique<zorvik::VirtualClock>(0, now);
        // The SimTime holds a reference to the clock object. Moving the unique_ptr into ownClock_
        // on the next line leaves that object where it is, so the reference stays valid.
        time_ = std::make_unique<SimTime>(*clock);
        ownClock_ = std::move(clock);
    }
    clock_ = ownClock_.get();
    build(scenario);
}

// Defaulted here, where Probe is a complete type, because destroying the unique_ptr<Probe> members
// needs the complete type.
Simulator::~Simulator() = default;

// Returns the first probe of that kind, or null when the scenario had no such section. build()
// reads each section once, so there is at most one probe per kind.
Bus* Simulator::probe(AdapterKind kind) {
    for (auto& probe : probes_)
        if (probe->kind == kind) return probe->bus.get();
    return nullptr;
}

// Linear search, where the first match wins. Default names are type plus index within one adapter,
// so two adapters can both have "DS1996-0". A fault rule naming it then finds the chip that was
// added first.
OneWireDevice* Simulator::device(const std::string& name) {
    for (NamedDevice& named : devices_)
        if (named.name == name) return named.device.get();
    return nullptr;
}

// Arrival and leaving times are counted from time_->nowMicros() at the moment the scenario is
// built, each up to one day (86,400,000 ms). For example, arrivesAfterMs 500 and leavesAfterMs
// 2000 give now + 500,000 µs and now + 2,000,000 µs.
Simulator::Stay Simulator::stayOf(const json& item, const std::string& where) const {
    Stay stay;
    uint64_t arrivesMs = 0;
    if (item.contains("arrivesAfterMs")) {
        // Touched to the probe, or plugged in, that long after the installation starts.
        arrivesMs = scenario::number(item["arrivesAfterMs"], where + ".arrivesAfterMs", 86'400'000);
        stay.arrivesAtMicros = time_->nowMicros() + arrivesMs * 1000;
    }
    if (item.contains("leavesAfterMs")) {
        // Taken away again that long after the installation starts.
        const uint64_t ms = scenario::number(item["leavesAfterMs"], where + ".leavesAfterMs", 86'400'000);
        // Leaving must come strictly after arriving. Without arrivesAfterMs the bound is 0, so
        // leavesAfterMs 0 fails.
        if (ms <= arrivesMs) fail(where + ".leavesAfterMs", "not after arrivesAfterMs");
        stay.leavesAtMicros = time_->nowMicros() + ms * 1000;
    }
    return stay;
}

// The probe is stored before its chips are added. The returned reference points at the heap object
// held by the unique_ptr, so later push_backs to probes_ do not invalidate it.
Simulator::Probe& Simulator::addProbe(AdapterKind kind, const json& adapter, const std::string& where) {
    auto probe = std::make_unique<Probe>();
    probe->kind = kind;
    probe->bus = std::make_unique<Bus>(*time_);
    probes_.push_back(std::move(probe));
    addChips(*probes_.back(), scenario::arrayOr(adapter, "chips", where), where);
    return *probes_.back();
}

// Builds each chip in a fixed order: model, transfer image, then page 0 from infoPage or zrbPage,
// then "memory" blocks, faults, attachment and name. Because "memory" blocks are loaded after the
// page-0 writers, explicit hex overwrites what those writers put there.
void Simulator::addChips(Probe& probe, const json& chips, const std::string& adapter) {
    for (size_t i = 0; i < chips.size(); ++i) {
        const json& chip = chips[i];
        const std::string where = adapter + ".chips[" + std::to_string(i) + "]";
        const std::string type = scenario::textOr(chip, "type", where, "DS1996");
        // A chip without a "serial" gets a serial from a fixed base plus its index in the list, so
        // chips of one adapter differ by default. The serial is limited to 48 bits.
        const uint64_t serial = scenario::numberOr(chip, "serial", where, 0xFFFFFFFFFFFFull, 0x0000A1B2C3D4ull + i);
        std::unique_ptr<OneWireDevice> device = makeChip(type, serial, where);
        auto* memory = dynamic_cast<MemoryChip*>(device.get());

        // A transfer chip has its memory filled from offset 0 with the encoded demonstration
        // night. That night is chosen by evening and seed (seed defaults to 1), and the image is
        // keyed by the chip's first ROM byte. The purpose is at most 2 and defaults to 1.
        if (chip.contains("transfer")) {
            auto* nvram = dynamic_cast<NvramChip*>(device.get());
            if (nvram == nullptr) fail(where + ".transfer", "only DS1995 and DS1996 chips are transfer chips");
            const json& transfer = chip["transfer"];
            const double evening = transfer.contains("evening")
                                       ? scenario::dateTime(transfer["evening"], where + ".transfer.evening")
                                       : eveningBefore(clock_->now());
            const uint64_t seed = scenario::numberOr(transfer, "seed", where + ".transfer", UINT64_MAX, 1);
            const uint8_t purpose = static_cast<uint8_t>(scenario::numberOr(transfer, "purpose", where, 2, 1));
            std::vector<uint8_t> image;
            // transferChipImage reports an image too large for the chip with std::length_error,
            // which becomes a scenario error naming the seed.
            try {
                image = transferChipImage(nvram->rom()[0], encodeStream(demoRounds(evening, seed)), purpose);
            } catch (const std::length_error&) {
                // Some nights are longer than a DS1995 holds.
                fail(where + ".transfer", "the night of seed " + std::to_string(seed) + " does not fit a " + type);
            }
            nvram->load(0, image);
        }
        // Chips the library gave a role to: page 0 from the simulator's own
        // page writer, the rest of the memory as the chip model starts it.
        const bool infoPage = chip.contains("infoPage");
        const bool zrbPage = chip.contains("zrbPage");
        // Counts how many page-0 writers are given. The check runs after a transfer image may
        // already be loaded, but the failure throws, so no half-built simulator is returned.
        if (int{chip.contains("transfer")} + int{infoPage} + int{zrbPage} > 1)
            fail(where, "transfer, infoPage and zrbPage each write page 0: give one of them");
        if (infoPage || zrbPage) {
            const std::string at = where + (infoPage ? ".infoPage" : ".zrbPage");
            const json& page = chip[infoPage ? "infoPage" : "zrbPage"];
            if (!page.is_object()) fail(at, "expected an object");
            uint8_t pageLength = 0;
            uint16_t maxAddress = 0;
            // Page length and the highest address come from the model. makeChip only makes
            // NvramChip for DS1995 and DS1996, so the three page-capable types map onto these two
            // branches.
            if (dynamic_cast<NvramChip*>(device.get()) != nullptr) {
                pageLength = NvramChip::kPageSize;
                maxAddress = 0x2000;
            } else if (dynamic_cast<Ds1977*>(device.get()) != nullptr) {
                pageLength = Ds1977::kPageSize;
                maxAddress = 0x7FC0;
            } else {
                fail(at, "only DS1995, DS1996 and DS1977 chips hold an info page");
            }
            std::vector<uint8_t> bytes;
            if (infoPage) {
                // An absent "purpose" passes a null JSON value to scenario::number. "endAddress"
                // defaults to one page length and may go up to the model's highest address.
                const auto purpose =
                    static_cast<uint8_t>(scenario::number(page.value("purpose", json()), at + ".purpose", 0xFF));
                std::optional<double> time;
                if (page.contains("time")) time = scenario::dateTime(page["time"], at + ".time");
                const auto end =
                    static_cast<uint16_t>(scenario::numberOr(page, "endAddress", at, maxAddress, pageLength));
                // Errors from the page generator are thrown again through fail(), so they carry
                // the key path.
                try {
                    bytes = standardInfoPage(pageLength, purpose, end, maxAddress, time);
                } catch (const std::invalid_argument& error) {
                    fail(at, error.what());
                }
            } else {
                const auto type =
                    static_cast<uint8_t>(scenario::number(page.value("type", json()), at + ".type", 0xFF));
                std::array<uint8_t, 8> id{};
                // Without "id", the array stays zero-filled. The optional "data" is passed through
                // unchanged.
                if (page.contains("id")) id = scenario::hexArray<8>(page["id"], at + ".id");
                std::vector<uint8_t> data;
                if (page.contains("data")) data = scenario::hexBytes(page["data"], at + ".data");
                try {
                    // The page carries the identifier's bytes 3..6.
                    bytes = zrbInfoPage(pageLength, type, {id[3], id[4], id[5], id[6]}, data);
                } catch (const std::invalid_argument& error) {
                    fail(at, error.what());
                }
            }
            memory->load(0, bytes);
        }
        if (chip.contains("memory")) {
            if (memory == nullptr) fail(where + ".memory", type + " has no memory");
            const json& blocks = scenario::arrayOr(chip, "memory", where);
            for (size_t k = 0; k < blocks.size(); ++k) {
                const json& block = blocks[k];
                const std::string at = where + ".memory[" + std::to_string(k) + "]";
                // The offset may go up to the memory size, and then the block itself must fit.
                // With 512 bytes of memory, offset 500 and 16 bytes give 516 > 512, which fails.
                // An offset equal to the size passes only with empty hex.
                const uint64_t offset = scenario::numberOr(block, "offset", at, memory->memory().size(), 0);
                const std::vector<uint8_t> bytes = scenario::hexBytes(scenario::member(block, "hex", at), at + ".hex");
                if (offset + bytes.size() > memory->memory().size()) fail(at, "does not fit the chip's memory");
                memory->load(static_cast<uint32_t>(offset), bytes);
            }
        }
        if (chip.contains("faults")) {
            if (memory == nullptr) fail(where + ".faults", type + " has no memory to fail");
            applyChipFaults(*memory, chip["faults"], where + ".faults");
        }
        // With arrivesAfterMs the chip is attached at that time, and "attached" is not read.
        // Otherwise it is attached at once unless "attached" is false. Leaving is scheduled
        // independently of how the chip arrived.
        const Stay stay = stayOf(chip, where);
        if (stay.arrivesAtMicros)
            probe.bus->attachAt(*device, *stay.arrivesAtMicros);
        else if (scenario::flagOr(chip, "attached", where, true))
            probe.bus->attach(*device);
        if (stay.leavesAtMicros) probe.bus->detachAt(*device, *stay.leavesAtMicros);
        // Moving the unique_ptr into devices_ leaves the device where the bus's reference points.
        // The default name is type and index, for example "DS1996-2".
        devices_.push_back({scenario::textOr(chip, "name", where, type + "-" + std::to_string(i)), std::move(device)});
    }
}

namespace {

// Firmware settings shared by the serial and USB sections. defaultModel is 1 for the serial
// adapter and 7 for the USB adapter. "fastPageRead" defaults to true and "faultSeed" to 1.
FirmwareConfig firmwareConfig(const json& adapter, const std::string& where, uint8_t defaultModel) {
    FirmwareConfig config;
    if (adapter.contains("identity4")) config.identity = scenario::hexArray<4>(adapter["identity4"], where + ".identity4");
    config.model = static_cast<uint8_t>(scenario::numberOr(adapter, "hardwareModel", where, 0xFF, defaultModel));
    config.offersPageCrc = scenario::flagOr(adapter, "fastPageRead", where, true);
    // A shorter EEPROM image fills the front of config.eeprom, and the remaining bytes keep their
    // initial contents.
    if (adapter.contains("eeprom")) {
        const std::vector<uint8_t> bytes = scenario::hexBytes(adapter["eeprom"], where + ".eeprom");
        if (bytes.size() > config.eeprom.size()) fail(where + ".eeprom", "at most 256 bytes");
        std::copy(bytes.begin(), bytes.end(), config.eeprom.begin());
    }
    const json& zrbUnits = scenario::arrayOr(adapter, "zrbUnits", where);
    for (size_t i = 0; i < zrbUnits.size(); ++i)
        config.zrbUnits.emplace_back(
            scenario::hexArray<8>(zrbUnits[i], where + ".zrbUnits[" + std::to_string(i) + "]"));
    config.faultSeed = static_cast<uint32_t>(scenario::numberOr(adapter, "faultSeed", where, 0xFFFFFFFF, 1));
    return config;
}

}  // namespace

// Sections are read in the order serial, oneWire, USB. A fault rule can therefore name chips of
// its own adapter or of an earlier section, because device() searches all chips added so far.
void Simulator::build(const json& scenario) {
    if (!scenario.is_object()) fail("scenario", "expected a JSON object");
    name_ = scenario::textOr(scenario, "name", "scenario", "unnamed");

    // Fault rules name chips, so chips come first.
    auto faultRules = [&](const json& adapter, const std::string& where) {
        std::vector<FaultRule> rules;
        const json& faults = scenario::arrayOr(adapter, "faults", where);
        for (size_t i = 0; i < faults.size(); ++i) {
            const json& f = faults[i];
            const std::string at = where + ".faults[" + std::to_string(i) + "]";
            // A missing "kind" reads as "", which is not in the table, so it fails as an unknown
            // fault.
            const std::string kind = scenario::textOr(f, "kind", at, "");
            const auto found = faultKinds().find(kind);
            if (found == faultKinds().end()) fail(at + ".kind", "unknown fault \"" + kind + "\"");
            // The rule's value defaults to 0. The optional frame, command, pair and readerCommand
            // fields narrow the rule one after another.
            FaultRule rule = FaultRule::of(found->second, static_cast<uint32_t>(scenario::numberOr(f, "value", at, 0xFFFFFFFF, 0)));
            if (f.contains("frame")) rule = rule.atFrame(static_cast<uint32_t>(scenario::number(f["frame"], at + ".frame", 0xFFFFFFFF)));
            if (f.contains("command")) rule = rule.onCommand(static_cast<uint8_t>(scenario::number(f["command"], at + ".command", 0xFF)));
            if (f.contains("pair")) rule = rule.atPair(static_cast<uint32_t>(scenario::number(f["pair"], at + ".pair", 0xFFFFFFFF)));
            if (f.contains("readerCommand"))
                rule = rule.onReaderCommand(static_cast<uint8_t>(scenario::number(f["readerCommand"], at + ".readerCommand", 0xFF)));
            // A rule strikes once unless "times" says otherwise. "random": true makes it drawn.
            rule = rule.striking(static_cast<uint32_t>(scenario::numberOr(f, "times", at, 0xFFFFFFFF, 1)));
            if (scenario::flagOr(f, "random", at, false)) rule = rule.drawn();
            if (f.contains("chip")) {
                OneWireDevice* chip = device(scenario::textOr(f, "chip", at, ""));
                if (chip == nullptr) fail(at + ".chip", "no chip of that name");
                // The rule is tied to the named chip through its ROM.
                rule = rule.ofChip(chip->rom());
            }
            rules.push_back(rule);
        }
        return rules;
    };

    if (scenario.contains("serialAdapter")) {
        const json& adapter = scenario["serialAdapter"];
        const std::string where = "serialAdapter";
        Probe& probe = addProbe(AdapterKind::Serial, adapter, where);
        KwaConfig config;
        // Defaults are port "COM1", and bootMs from KwaConfig, capped at 60000.
        config.portName = scenario::textOr(adapter, "port", where, "COM1");
        config.bootMs = static_cast<uint32_t>(scenario::numberOr(adapter, "bootMs", where, 60000, config.bootMs));
        config.firmware = firmwareConfig(adapter, where, 1);
        config.firmware.faults = faultRules(adapter, where);
        kwa_ = std::make_unique<KwaAdapter>(*time_, *probe.bus, config);
    }
    if (scenario.contains("oneWireAdapter")) {
        const json& adapter = scenario["oneWireAdapter"];
        const std::string where = "oneWireAdapter";
        Probe& probe = addProbe(AdapterKind::OneWireDriver, adapter, where);
        // "identity" is read as an ID8 text in stored order and turned into a wire-order ROM.
        // Without it, a fixed DS1990A-family ROM is used.
        const Rom identity = adapter.contains("identity")
                                 ? scenario::romFromId8(adapter["identity"], where + ".identity")
                                 : romFor(Ds1990a::kFamily, 0x0000004B5743ull);
        // The master defaults to "driver". "ds2480b" and "passive" share one path that differs
        // only in the master object built.
        const std::string master = scenario::textOr(adapter, "master", where, "driver");
        if (master == "driver")
            addOneWireDriver(adapter, where, identity, *probe.bus);
        else if (master == "ds2480b" || master == "passive")
            addSerialMaster(adapter, where, master, identity, *probe.bus);
        else
            fail(where + ".master", "expected \"driver\", \"ds2480b\" or \"passive\"");
    }
    if (scenario.contains("usbAdapter")) {
        const json& adapter = scenario["usbAdapter"];
        const std::string where = "usbAdapter";
        Probe& probe = addProbe(AdapterKind::Usb, adapter, where);
        KwuConfig config;
        config.description = scenario::textOr(adapter, "description", where, "VARNO adapter KWD");
        config.serialNumber = scenario::textOr(adapter, "serialNumber", where, config.serialNumber);
        if (adapter.contains("usbId")) {
            const zorvik::UsbIdList ids = zorvik::parseUsbIds(scenario::textOr(adapter, "usbId", where, ""));
            // The text must parse without error into exactly one vendor:product pair.
            if (!ids.error.empty() || ids.ids.size() != 1) fail(where + ".usbId", "expected one vendor:product, e.g. \"0403:6001\"");
            config.usbId = ids.ids.front();
        }
        config.firmware.shared = firmwareConfig(adapter, where, 7);
        config.firmware.shared.faults = faultRules(adapter, where);
        // Unlike the 1-Wire adapter, the USB firmware keeps the identity in stored order.
        if (adapter.contains("identity"))
            config.firmware.id8 = scenario::id8Stored(adapter["identity"], where + ".identity");
        kwu_ = std::make_unique<KwuAdapter>(*time_, *probe.bus, config);
        // Readers are added after kwu_ exists, because addReaders() plugs them into its firmware.
        addReaders(adapter, where);
    }
    // Fills any driver slot that no section created.
    finishPlatform();
}

namespace {

// Faults that only the one kind of model-3 master has.
constexpr const char* kDriverFaults[] = {"noPresence", "refuseProgramPulse", "refuseSetup"};
// refuseFaults rejects, with a message naming the right master, any fault key that belongs to the
// other kind of model-3 master.
constexpr const char* kSerialMasterFaults[] = {"noMaster"};

template <size_t N>
void refuseFaults(const json& faults, const char* const (&keys)[N], const std::string& where, const char* only) {
    for (const char* key : keys)
        if (faults.contains(key)) fail(where + "." + key, std::string("only ") + only + " has this fault");
}

}  // namespace

// The driver port is 0 to 99 and defaults to 1. Each driver fault flag defaults to false, and
// serial-master fault keys are refused.
void Simulator::addOneWireDriver(const json& adapter, const std::string& where, const Rom& identity, Bus& probe) {
    const auto port = static_cast<int16_t>(scenario::numberOr(adapter, "port", where, 99, 1));
    kwc_ = std::make_unique<KwcDriver>(*time_, port, identity, probe);
    if (!adapter.contains("faults")) return;
    const json& f = adapter["faults"];
    refuseFaults(f, kSerialMasterFaults, where + ".faults", "a serial master (\"ds2480b\", \"passive\")");
    KwcFaults faults;
    faults.noPresence = scenario::flagOr(f, "noPresence", where + ".faults", false);
    faults.refuseProgramPulse = scenario::flagOr(f, "refuseProgramPulse", where + ".faults", false);
    faults.refuseSetup = scenario::flagOr(f, "refuseSetup", where + ".faults", false);
    kwc_->setFaults(faults);
}

// A serial master has one bus: the adapter's identification chip sits on
// it with the probe's chips.
void Simulator::addSerialMaster(const json& adapter, const std::string& where, const std::string& master,
                                const Rom& identity, Bus& probe) {
    SerialMasterPortConfig config;
    // A string port is taken as given. A number n becomes "COMn", up to 99. Either way the name
    // must map to a device path through serialDevicePath.
    if (adapter.contains("port")) {
        const json& port = adapter["port"];
        config.portName = port.is_string() ? port.get<std::string>()
                                           : "COM" + std::to_string(scenario::number(port, where + ".port", 99));
        if (zorvik::serialDevicePath(config.portName).empty())
            fail(where + ".port", "expected a port number (1 to 99), \"COMn\" or a device path");
    }
    if (adapter.contains("faults")) {
        const json& f = adapter["faults"];
        refuseFaults(f, kDriverFaults, where + ".faults", "the call-level driver (\"master\": \"driver\")");
        config.noMaster = scenario::flagOr(f, "noMaster", where + ".faults", false);
    }
    const bool vpp = scenario::flagOr(adapter, "programmingVoltage", where, false);
    // Programming voltage is accepted only for the ds2480b master.
    if (master == "passive" && vpp) fail(where + ".programmingVoltage", "a passive master has no 12 V supply");

    // The identification chip is attached to the probe bus before the master is built on that bus.
    adapterChip_ = std::make_unique<Ds1990a>(identity);
    probe.attach(*adapterChip_);
    if (master == "ds2480b")
        serialMaster_ = std::make_unique<Ds2480b>(probe, Ds2480bConfig{vpp});
    else
        serialMaster_ = std::make_unique<PassiveLine>(probe);
    serialMasterPort_ = std::make_unique<SerialMasterPort>(*time_, *serialMaster_, config);
    // The 1-Wire driver talks through the simulated serial port and uses the SimTime's underlying
    // clock.
    serialOneWire_ = std::make_unique<zorvik::SerialOneWireDriver>(*serialMasterPort_, time_->clock());
}

void Simulator::addReaders(const json& adapter, const std::string& where) {
    // Each key holds a single object or a list. All "g2Reader" entries are plugged before any
    // "reader" (G3) entries.
    for (const std::string key : {"g2Reader", "reader"}) {
        if (!adapter.contains(key)) continue;
        const json& value = adapter[key];
        const bool list = value.is_array();
        for (size_t i = 0; i < (list ? value.size() : 1); ++i) {
            const json& reader = list ? value[i] : value;
            const std::string at = where + "." + key + (list ? "[" + std::to_string(i) + "]" : "");
            AttachedReader* made = nullptr;
            if (key == "g2Reader")
                made = &addG2Reader(reader, at);
            else
                made = &addG3Reader(reader, at);
            const Stay stay = stayOf(reader, at);
            // A reader without a stay is plugged from time 0 until kNever. plugReader refuses
            // overlapping times, so two readers that both lack times conflict.
            if (!kwu_->firmware().plugReader(*made, stay.arrivesAtMicros.value_or(0),
                                             stay.leavesAtMicros.value_or(ReaderSocket::kNever)))
                fail(at, "another reader is plugged in for part of its time: readers come one after another");
        }
    }
}

G3Reader& Simulator::addG3Reader(const json& reader, const std::string& where) {
    // The G3 configuration is read with the clock's present wall time.
    g3Readers_.push_back(std::make_unique<G3Reader>(*time_, g3ReaderConfig(reader, where, clock_->now())));
    return *g3Readers_.back();
}

G2Reader& Simulator::addG2Reader(const json& reader, const std::string& where) {
    if (!reader.is_object()) fail(where, "expected an object");
    G2ReaderConfig config;
    config.serial = static_cast<uint32_t>(scenario::numberOr(reader, "serial", where, 0xFFFFFFFF, config.serial));
    config.generation = static_cast<uint8_t>(scenario::numberOr(reader, "generation", where, 0xFF, config.generation));
    // Generation 3 is refused here, because G3 readers come under the "reader" key.
    if (config.generation == 3) fail(where + ".generation", "3 is a G3 reader");
    const std::string form = scenario::textOr(reader, "form", where, "full");
    if (form != "full" && form != "compact") fail(where + ".form", "expected \"full\" or \"compact\"");
    config.form = form == "full" ? RecordForm::Full : RecordForm::Compact;
    if (reader.contains("clock")) config.clock = scenario::dateTime(reader["clock"], where + ".clock");
    if (reader.contains("night")) {
        const json& night = reader["night"];
        const std::string at = where + ".night";
        // "night" replaces the entries with those of the first demonstration round of the same
        // form. If no round has that form, the entries stay unchanged.
        const double evening =
            night.contains("evening") ? scenario::dateTime(night["evening"], at + ".evening") : eveningBefore(clock_->now());
        const uint64_t seed = scenario::numberOr(night, "seed", at, UINT64_MAX, 1);
        // The demonstration night of the reader that writes the same form.
        for (const ReaderRound& round : demoRounds(evening, seed)) {
            if (round.form != config.form) continue;
            config.entries = round.entries;
            break;
        }
    }
    {
        // Touches are appended after any night entries. Each needs an id of 3 or 6 bytes and a
        // time.
        const json& touches = scenario::arrayOr(reader, "touches", where);
        for (size_t i = 0; i < touches.size(); ++i) {
            const json& touch = touches[i];
            const std::string at = where + ".touches[" + std::to_string(i) + "]";
            const std::vector<uint8_t> id = scenario::hexBytes(touch.value("id", json()), at + ".id");
            if (id.size() != 3 && id.size() != 6) fail(at + ".id", "expected 3 or 6 bytes");
            config.entries.push_back(Touch{scenario::dateTime(touch.value("time", json()), at + ".time"), id});
        }
    }
    // A G2 reader gets the zorvik clock, not the SimTime.
    g2Readers_.push_back(std::make_unique<G2Reader>(*clock_, std::move(config)));
    return *g2Readers_.back();
}

// The platform holds references, so every object chosen here is kept in a member that lives as
// long as the simulator. For the 1-Wire slot the order is the call-level driver, then the serial
// master's driver, then the absent device.
void Simulator::finishPlatform() {
    zorvik::SerialPort* serial = kwa_.get();
    if (serial == nullptr) serial = (absentSerial_ = std::make_unique<AbsentSerialPort>(*time_)).get();
    zorvik::FtdiDriver* usb = kwu_.get();
    if (usb == nullptr) usb = (absentUsb_ = std::make_unique<AbsentFtdiDriver>(*time_)).get();
    zorvik::OneWireDriver* oneWire = kwc_.get();
    if (oneWire == nullptr) oneWire = serialOneWire_.get();
    if (oneWire == nullptr) oneWire = (absentOneWire_ = std::make_unique<AbsentOneWire>(*time_)).get();
    platform_ = std::make_unique<zorvik::Platform>(zorvik::Platform{*clock_, *serial, *usb, *oneWire});
}

std::optional<std::string> Simulator::builtin(const std::string& name) { return builtinScenario(name); }

// A built-in scenario name is tried first, so a file whose path equals a built-in name is never
// read. An unreadable file fails with the same "scenario:" prefix as other errors.
std::unique_ptr<Simulator> Simulator::load(const std::string& nameOrPath) {
    std::string text;
    if (const std::optional<std::string> builtinText = builtin(nameOrPath)) {
        text = *builtinText;
    } else {
        std::ifstream file(nameOrPath);
        if (!file) throw std::invalid_argument("scenario: cannot read \"" + nameOrPath + "\"");
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    return fromText(text, nameOrPath);
}

// source appears only in the error message. After parsing, the constructor without a clock picks
// the scenario's own clock.
std::unique_ptr<Simulator> Simulator::fromText(const std::string& text, const std::string& source) {
    json scenario;
    try {
        scenario = json::parse(text);
    } catch (const json::exception& error) {
        // A syntax error, or a number too large for a double (out_of_range).
        throw std::invalid_argument("scenario: \"" + source + "\" is not valid JSON: " + error.what());
    }
    return std::make_unique<Simulator>(scenario);
}

}  // namespace kwsim
