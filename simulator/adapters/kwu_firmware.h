// The USB adapter's firmware: the shared command language plus the USB
// adapter's own commands.
//
//   F8h              status + the adapter's 8-byte identity (an ID8 in stored order)
//   F0h              status + 4 identity bytes (shared)
//   F1h              status + 2 information bytes
//   C0h              what is attached: 0 a 1-Wire chip, 1 a patrol reader, 2 nothing
//   D0h              the attached reader's generation (2 with no reader)
//   DCh              status + the attached chip's ROM in wire order
//   C3h TA1 TA2 n    stream n DS1996 page pairs (n capped at 128) from TA
//   D9h DAh D4h D5h  chip emulation for G2 readers (adapters/chip_emulation.h)
//   30h g3[13]       relay a G3 reader's frame; its 16-byte answer
//   31h AH AL|b n    stream n 64-byte pages (0 = 256) of a G3 reader's event
//                    memory, bank b, as 69-byte blocks
//
// A page-pair answer is 70 bytes: status, the 16-bit sum of the 64 data
// bytes (low byte first), the byte address of the first page (low byte
// first), the two pages, and a ready flag (0 ready, 3 not ready). The first
// answer follows the request; each further one is sent when the host has
// read the one before. A "not ready" answer carries FFh in every byte
// between status and flag and is followed by another answer for the same
// pair. Any new frame ends the stream. G3 blocks are paced the same way:
// each comes when the host has read the one before.
//
// With no G3 reader attached, a relayed frame and a block request are
// answered at full length with only the link flag (the last byte) set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "adapters/chip_emulation.h"
#include "adapters/command_language.h"
#include "adapters/reader_socket.h"

namespace kwsim {

// A patrol reader on the USB adapter instead of a chip. Readers themselves
// are modelled elsewhere; the adapter asks what generation it is, relays
// G3 frames and the G3 EEPROM stream, and tells the reader when it looks
// for it (C0h), which finds a lost link again.
class AttachedReader {
public:
    virtual ~AttachedReader() = default;
    // 3 for a G3 reader, anything else a G2.
    virtual uint8_t generation() const = 0;
    virtual void handshake() {}
    // Request bytes 2..14 of a 30h frame in, the 16-byte answer out (zero
    // filled). A reader without the command protocol only sets the link flag.
    virtual void relay(std::span<const uint8_t> relayed, std::span<uint8_t> answer, const FaultHits& hits) {
        (void)relayed;
        (void)hits;
        answer[answer.size() - 1] = 1;
    }
    // Starts the EEPROM stream (the three argument bytes of 31h); false when
    // the reader does not stream.
    virtual bool startStream(std::span<const uint8_t> args) {
        (void)args;
        return false;
    }
    // Time the reader takes to fetch one page for the stream.
    virtual uint32_t pageMillis() const { return 0; }
    // Fills the next 69-byte block; whether more blocks follow.
    virtual bool streamBlock(std::span<uint8_t> block, const FaultHits& hits) {
        (void)hits;
        block[block.size() - 1] = 1;
        return false;
    }
};

struct KwuFirmwareConfig {
    std::array<uint8_t, 8> id8{};  // answered to F8h
    std::array<uint8_t, 2> info{};  // answered to F1h
    FirmwareConfig shared;
};

class KwuFirmware final : public AdapterFirmware {
public:
    static constexpr uint32_t kMaxPairs = 128;
    static constexpr size_t kPairAnswerSize = 70;
    static constexpr uint8_t kReady = 0;
    static constexpr uint8_t kNotReady = 3;
    static constexpr size_t kReaderAnswerSize = 16;
    static constexpr size_t kReaderBlockSize = 69;

    KwuFirmware(SimTime& time, Bus& bus, KwuFirmwareConfig config);

    // Plugs the reader into the adapter from arrivesAtMicros until
    // leavesAtMicros (SimTime's nowMicros): the first frame from its arrival
    // on finds it, the first from its departure on no longer does, and a
    // stream of its blocks ends with its departure. False when another
    // reader is plugged in for part of that time.
    bool plugReader(AttachedReader& reader, uint64_t arrivesAtMicros = 0,
                    uint64_t leavesAtMicros = ReaderSocket::kNever) {
        const bool planned = socket_.plan(reader, arrivesAtMicros, leavesAtMicros);
        lookForReader();
        return planned;
    }

    std::optional<Reply> followUp() override;
    bool streaming() const override { return stream_.has_value() || emulation_.streaming() || readerStream_.has_value(); }
    void powerCut() override;

protected:
    std::optional<Reply> ownCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args) override;

private:
    struct PairStream {
        uint32_t frame;
        uint16_t address;       // of the next pair's first page
        uint32_t pairsLeft;
        uint32_t answers = 0;   // answers sent so far, the fault point's pair index
        uint32_t notReadyLeft = 0;
    };

    struct ReaderStream {
        uint32_t frame;
        AttachedReader* reader;  // the reader streaming
        uint32_t answers = 0;
    };

    // The reader plugged in now, as the adapter finds it.
    void lookForReader() { reader_ = socket_.at(time_.nowMicros()); }
    Reply startStream(const FaultPoint& at, std::span<const uint8_t> args);
    Reply pairAnswer();
    Reply relay(uint32_t frame, std::span<const uint8_t> args);
    Reply startReaderStream(uint32_t frame, std::span<const uint8_t> args);
    Reply readerBlock();
    void fillPair(std::span<uint8_t> out, const FaultHits& hits);
    // The G2 chip emulation (kwu_chip_emulation.cpp).
    std::optional<Reply> emulationCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args);
    Reply emulationBlock();

    std::array<uint8_t, 8> id8_;
    std::array<uint8_t, 2> info_;
    ReaderSocket socket_;
    AttachedReader* reader_ = nullptr;
    std::optional<PairStream> stream_;
    ChipEmulation emulation_;
    std::optional<ReaderStream> readerStream_;
};

}  // namespace kwsim
