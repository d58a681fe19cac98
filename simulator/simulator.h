// A whole simulated installation, built from a scenario: the adapters a
// host can select (a serial adapter, a 1-Wire driver adapter, a USB
// adapter), each with its own touch probe and the chips on it, and the time
// they all run on. It offers the library a Platform, so that everything
// above the platform interfaces runs unchanged.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "adapters/kwa_adapter.h"
#include "adapters/kwc_driver.h"
#include "adapters/kwu_adapter.h"
#include "adapters/serial_master_port.h"
#include "onewire/bus.h"
#include "onewire/device.h"
#include "platform/platform.h"
#include "platform/serial_onewire_driver.h"
#include "readers/g2_reader.h"
#include "readers/g3_reader.h"
#include "sim_time.h"

namespace kwsim {

class Simulator {
public:
    enum class AdapterKind { Serial, OneWireDriver, Usb };

    // Builds the scenario on the given virtual clock (whatever time the
    // scenario asks for). Throws std::invalid_argument naming the key that
    // is wrong.
    Simulator(const nlohmann::json& scenario, zorvik::VirtualClock& clock);
    // Builds it on its own clock: real time when the scenario says "time":
    // "real", virtual time otherwise.
    explicit Simulator(const nlohmann::json& scenario);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // "demo" (or another built-in name) or the path of a scenario file.
    static std::unique_ptr<Simulator> load(const std::string& nameOrPath);
    // A scenario from its JSON text; `source` names it in the errors.
    static std::unique_ptr<Simulator> fromText(const std::string& text, const std::string& source);
    // The text of a built-in scenario, or nothing.
    static std::optional<std::string> builtin(const std::string& name);

    const std::string& name() const { return name_; }
    const zorvik::Platform& platform() const { return *platform_; }
    SimTime& time() { return *time_; }

    KwaAdapter* serialAdapter() { return kwa_.get(); }
    // The 1-Wire driver adapter's driver simulated call by call ("master":
    // "driver")...
    KwcDriver* oneWireDriver() { return kwc_.get(); }
    // ...or the library's serial 1-Wire driver over a simulated serial
    // master ("ds2480b", "passive"), and the port it runs on.
    zorvik::SerialOneWireDriver* serialOneWireDriver() { return serialOneWire_.get(); }
    SerialMasterPort* serialMasterPort() { return serialMasterPort_.get(); }
    KwuAdapter* usbAdapter() { return kwu_.get(); }
    // The G2 readers the scenario plugs into the USB adapter, in the order
    // it lists them; nullptr past the last.
    G2Reader* g2Reader(size_t index = 0) { return index < g2Readers_.size() ? g2Readers_[index].get() : nullptr; }
    // The G3 readers, likewise.
    G3Reader* g3Reader(size_t index = 0) { return index < g3Readers_.size() ? g3Readers_[index].get() : nullptr; }
    // The touch probe of an adapter (none when the scenario has no such
    // adapter).
    Bus* probe(AdapterKind kind);
    // A device by the name the scenario gave it.
    OneWireDevice* device(const std::string& name);

private:
    struct Probe;
    struct NamedDevice {
        std::string name;
        std::unique_ptr<OneWireDevice> device;
    };

    // When a chip lies on its probe or a reader is plugged in: from
    // arrivesAfterMs and leavesAfterMs, on SimTime's nowMicros.
    struct Stay {
        std::optional<uint64_t> arrivesAtMicros;  // nothing: from the start
        std::optional<uint64_t> leavesAtMicros;   // nothing: it stays
    };

    void build(const nlohmann::json& scenario);
    Stay stayOf(const nlohmann::json& item, const std::string& where) const;
    // The adapter's touch probe with the chips the scenario puts on it.
    Probe& addProbe(AdapterKind kind, const nlohmann::json& adapter, const std::string& where);
    void addChips(Probe& probe, const nlohmann::json& chips, const std::string& adapter);
    void addOneWireDriver(const nlohmann::json& adapter, const std::string& where, const Rom& identity, Bus& probe);
    void addSerialMaster(const nlohmann::json& adapter, const std::string& where, const std::string& master,
                         const Rom& identity, Bus& probe);
    void finishPlatform();
    // The USB adapter's readers, one or a list under each of "g2Reader" and
    // "reader", plugged in on their timetable.
    void addReaders(const nlohmann::json& adapter, const std::string& where);
    G2Reader& addG2Reader(const nlohmann::json& reader, const std::string& where);
    G3Reader& addG3Reader(const nlohmann::json& reader, const std::string& where);

    std::string name_;
    std::unique_ptr<zorvik::Clock> ownClock_;
    zorvik::Clock* clock_ = nullptr;
    std::unique_ptr<SimTime> time_;
    std::vector<std::unique_ptr<Probe>> probes_;
    std::vector<NamedDevice> devices_;
    std::unique_ptr<Ds1990a> adapterChip_;
    std::unique_ptr<KwaAdapter> kwa_;
    std::unique_ptr<KwcDriver> kwc_;
    std::unique_ptr<SerialMaster> serialMaster_;
    std::unique_ptr<SerialMasterPort> serialMasterPort_;
    std::unique_ptr<zorvik::SerialOneWireDriver> serialOneWire_;
    std::unique_ptr<KwuAdapter> kwu_;
    std::vector<std::unique_ptr<G2Reader>> g2Readers_;
    std::vector<std::unique_ptr<G3Reader>> g3Readers_;
    std::unique_ptr<zorvik::SerialPort> absentSerial_;
    std::unique_ptr<zorvik::FtdiDriver> absentUsb_;
    std::unique_ptr<zorvik::OneWireDriver> absentOneWire_;
    std::unique_ptr<zorvik::Platform> platform_;
};

}  // namespace kwsim
