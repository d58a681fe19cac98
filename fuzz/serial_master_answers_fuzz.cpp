// The 1-Wire driver adapter (model 3) on the library's serial 1-Wire
// driver: what reaches the library are the bytes a serial 1-Wire master
// sends back on its line. The input picks the master (a DS2480B, with or
// without 12 V, or a passive master) and garbles its answers as they are
// read: bytes changed, lost or added. A session start, the adapter's
// identity, a touch, page reads and writes and DS1982 bytes through such a
// line must each end with a status: no crash, no hang, nothing read or
// written outside a buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <deque>
#include <memory>

#include "adapters/ds2480b.h"
#include "adapters/passive_line.h"
#include "adapters/serial_master_port.h"
#include "foundation/runtime.h"
#include "onewire/chips.h"
#include "onewire/ds1982.h"
#include "onewire/ds1990a.h"
#include "onewire/nvram_chip.h"
#include "platform/serial_onewire_driver.h"
#include "transports/mt_kwc.h"

namespace {

// The simulated port, with what the host reads passed through the input.
class GarblingPort final : public zorvik::SerialPort {
public:
    GarblingPort(zorvik::SerialPort& port, FuzzedDataProvider& input) : port_(port), input_(input) {}

    bool open(const std::string& name) override { return port_.open(name); }
    bool getSettings(zorvik::SerialLineSettings& s) override { return port_.getSettings(s); }
    bool setSettings(const zorvik::SerialLineSettings& s) override { return port_.setSettings(s); }
    bool setModemLine(zorvik::ModemLine line) override { return port_.setModemLine(line); }
    bool clearError(zorvik::SerialStatus& status) override { return port_.clearError(status); }
    bool purge(bool receive, bool transmit) override {
        if (receive) heard_.clear();
        return port_.purge(receive, transmit);
    }
    bool write(const uint8_t* data, uint32_t count, uint32_t& written) override {
        return port_.write(data, count, written);
    }
    bool modemStatus(uint32_t& lines) override { return port_.modemStatus(lines); }
    bool setBreak(bool on) override { return port_.setBreak(on); }
    bool close() override { return port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }

    bool read(uint8_t* data, uint32_t count, uint32_t& got) override {
        got = 0;
        std::array<uint8_t, 64> fresh{};
        uint32_t n = 0;
        if (!port_.read(fresh.data(), static_cast<uint32_t>(fresh.size()), n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            switch (input_.ConsumeIntegralInRange<int>(0, 15)) {
                case 0: break;  // lost
                case 1: heard_.push_back(input_.ConsumeIntegral<uint8_t>()); break;  // changed
                case 2:  // one more after it
                    heard_.push_back(fresh[i]);
                    heard_.push_back(input_.ConsumeIntegral<uint8_t>());
                    break;
                default: heard_.push_back(fresh[i]); break;
            }
        }
        while (got < count && !heard_.empty()) {
            data[got++] = heard_.front();
            heard_.pop_front();
        }
        return true;
    }

private:
    zorvik::SerialPort& port_;
    FuzzedDataProvider& input_;
    std::deque<uint8_t> heard_;  // read from the line, not yet taken
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    zorvik::VirtualClock clock;
    kwsim::SimTime time{clock};
    kwsim::Bus bus{time};
    kwsim::Ds1990a adapterChip{kwsim::romFor(kwsim::Ds1990a::kFamily, 0x4B5743)};
    kwsim::NvramChip ds1996{kwsim::NvramChip::kDs1996, 0x12A4F1};
    kwsim::Ds1982 eprom{0x5544};
    bus.attach(adapterChip);

    std::unique_ptr<kwsim::SerialMaster> master;
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: master = std::make_unique<kwsim::PassiveLine>(bus); break;
        default: master = std::make_unique<kwsim::Ds2480b>(bus, kwsim::Ds2480bConfig{input.ConsumeBool()}); break;
    }
    kwsim::SerialMasterPort line{time, *master, {"COM1", false}};
    GarblingPort port{line, input};
    zorvik::SerialOneWireDriver driver{port, clock};
    zorvik::Runtime runtime{clock};
    zorvik::MTDownloader downloader;
    downloader.port = "COM1";
    rChip chip{};
    zorvik::MTKWC kwc{runtime, driver, downloader, chip};

    if (kwc.open() != 0) return 0;
    kwc.identifyAdapter();
    bus.attach(ds1996);
    bus.attach(eprom);
    chip.TechInfo.PageLength = 32;
    std::array<uint8_t, 32> page{};
    for (int touch = 0; touch < 3; ++touch) {
        if (kwc.findChip() != 0) continue;
        if (chip.ID.bytes[0] == kwsim::Ds1982::kFamily) {
            uint8_t value = 0;
            kwc.ds1982Read(input.ConsumeIntegralInRange<uint16_t>(0, 0x7F), value);
            kwc.ds1982Write(input.ConsumeIntegralInRange<uint16_t>(0, 0x7F), input.ConsumeIntegral<uint8_t>());
        } else {
            const uint16_t at = input.ConsumeIntegralInRange<uint16_t>(0, 255);
            kwc.readPage(at, page.data());
            page.fill(input.ConsumeIntegral<uint8_t>());
            kwc.writePage(at, page.data());
        }
    }
    kwc.close();
    return 0;
}
