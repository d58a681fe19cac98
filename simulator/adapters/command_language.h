// The adapter firmware's command language, shared by the serial and the USB
// adapter: one request frame in (byte 0 = number of bytes that follow,
// byte 1 = command), one answer of the command's fixed length out, with a
// 1-Wire bus master, a 256-byte EEPROM, a boot loader and a link to ZRB
// units behind it.
//
//   80h                      1-Wire reset; ack 0 with presence, 2 without
//   82h bytes...             write the bytes; ack
//   83h bytes...             touch the bytes; status + the line's byte per byte
//   86h bytes... ms          write the bytes, then strong pull-up for ms; ack
//   C1h                      read ROM (reset, 33h, 8 bytes); status + ROM in wire order
//   C2h TA1 TA2              DS1996 page with CRC (optional): status, TA1, TA2,
//                            32 data, ~CRC16 of the data low byte first
//   C4h TA1 TA2 pw[8]        DS1977 page (reset, CCh, 69h, TA, password,
//                            pull-up, 64 data + 2 CRC bytes); status + 66 bytes
//   60h addr value           write an EEPROM byte; ack
//   61h addr                 read an EEPROM byte; status + value
//   F0h                      status + 4 identity bytes
//   FAh                      enter the boot loader's program mode; ack
//   FFh                      status + hardware model
//   00h                      reset the ZRB link; ack
//   03h 01h id[4]            connect the ZRB unit with those identity bytes;
//                            status, 01h, the unit's identity bytes 3..6
//   02h orders...            pass orders to the connected ZRB unit; ack
//
// A frame whose count byte is 0 gets no answer, an unknown command a single
// FFh, a known command with the wrong number of bytes its full-length answer
// with status 1. In program mode every 8 bytes are a code frame (no count
// byte) that writes one program word; it is acknowledged with 0, or with 1
// when its CRC8 or its sum byte is wrong. Program mode lasts until power is
// cut.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "adapters/fault_plan.h"
#include "adapters/frame_log.h"
#include "adapters/zrb_unit.h"
#include "onewire/bus.h"
#include "sim_time.h"

namespace kwsim {

// Status bytes of the firmware's answers.
inline constexpr uint8_t kAdapterOk = 0x00;
inline constexpr uint8_t kAdapterRefused = 0x01;     // malformed frame, bad code frame, no ZRB connection
inline constexpr uint8_t kAdapterNoPresence = 0x02;  // nothing answered on the 1-Wire bus or the ZRB link
inline constexpr uint8_t kAdapterUnknownCommand = 0xFF;

inline constexpr size_t kEepromSize = 256;
using Eeprom = std::array<uint8_t, kEepromSize>;

// An erased EEPROM reads FFh.
constexpr Eeprom erasedEeprom() {
    Eeprom eeprom{};
    eeprom.fill(0xFF);
    return eeprom;
}

struct FirmwareConfig {
    std::array<uint8_t, 4> identity{};  // answered to F0h
    uint8_t model = 1;                  // answered to FFh
    Eeprom eeprom = erasedEeprom();
    bool offersPageCrc = true;          // whether C2h is known
    std::vector<ZrbUnit> zrbUnits;
    std::vector<FaultRule> faults;
    uint32_t faultSeed = 1;
};

// An answer and how long the adapter holds it back before the first byte.
struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t lateMs = 0;
};

// One word the boot loader stored; order is the code frame's byte 0.
struct ProgramWord {
    uint8_t order = 0;
    uint16_t data = 0;

    bool operator==(const ProgramWord&) const = default;
};

class AdapterFirmware {
public:
    static constexpr size_t kCodeFrameSize = 8;

    AdapterFirmware(SimTime& time, Bus& bus, FirmwareConfig config);
    virtual ~AdapterFirmware() = default;
    AdapterFirmware(const AdapterFirmware&) = delete;
    AdapterFirmware& operator=(const AdapterFirmware&) = delete;

    // Carries out one whole frame (count byte and what it counts, or in
    // program mode an 8-byte code frame) and gives its answer, if any.
    std::optional<Reply> take(std::span<const uint8_t> frame);
    // The next answer of a stream whose pace the host sets by reading, if
    // one is due.
    virtual std::optional<Reply> followUp() { return std::nullopt; }
    virtual bool streaming() const { return false; }
    // Power went away: program mode, the ZRB connection and any stream end;
    // EEPROM and program memory keep their contents.
    virtual void powerCut();

    bool programMode() const { return programMode_; }
    // Bytes the frame starting with these bytes will have in all.
    size_t frameLength(std::span<const uint8_t> start) const;

    FrameLog& frameLog() { return log_; }
    const FrameLog& frameLog() const { return log_; }
    Eeprom& eeprom() { return config_.eeprom; }
    const std::map<uint16_t, ProgramWord>& programWords() const { return programWords_; }
    std::vector<ZrbUnit>& zrbUnits() { return config_.zrbUnits; }
    FaultPlan& faults() { return faults_; }
    Bus& bus() { return bus_; }

protected:
    // A command the adapter adds to the shared language: its answer, or
    // nullopt when the command is not one of its own.
    virtual std::optional<Reply> ownCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args) {
        (void)frame;
        (void)command;
        (void)args;
        return std::nullopt;
    }

    // How many argument bytes a command takes.
    struct Arguments {
        size_t min;
        size_t max;
    };
    static constexpr Arguments exactly(size_t n) { return {n, n}; }
    static constexpr Arguments atLeast(size_t n) { return {n, SIZE_MAX}; }

    // Fills the answer, which arrives zero-filled at the command's length
    // with status 0.
    using Producer = std::function<void(std::span<uint8_t> answer, const FaultHits& hits)>;

    // The one way an answer is made: faults are taken for the point, a
    // refused or malformed frame gets its status, otherwise produce fills
    // the answer; then faults shape it and it is logged.
    Reply answer(const FaultPoint& point, size_t length, std::span<const uint8_t> args, Arguments wanted,
                 const Producer& produce);
    Reply unknown(const FaultPoint& point);

    // Reset, Read ROM, 8 bytes into answer[1..8]; status 2 without presence.
    void readRom(std::span<uint8_t> answer);
    // Reset and Skip ROM; false (and status 2 in answer[0]) without presence.
    bool selectAll(std::span<uint8_t> answer);
    // Read Memory from address into data (after selectAll).
    void readMemory(uint16_t address, std::span<uint8_t> data);
    void writeBytes(std::span<const uint8_t> bytes);

    SimTime& time_;
    Bus& bus_;

private:
    std::optional<Reply> sharedCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args);
    bool storeCodeWord(std::span<const uint8_t> frame);
    void removeChips(const FaultHits& hits);
    ZrbUnit* zrbConnected();
    void zrbDisconnect();
    void spendZrb(size_t bytes);

    FirmwareConfig config_;  // EEPROM and ZRB units live on in it
    FaultPlan faults_;
    FrameLog log_;
    std::map<uint16_t, ProgramWord> programWords_;
    bool programMode_ = false;
    uint32_t framesTaken_ = 0;
};

}  // namespace kwsim
