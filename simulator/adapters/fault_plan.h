// Faults an adapter shows on demand, as one list of rules. Every answer the
// firmware is about to send is a point (the request frame it answers, that
// frame's command, and for a streamed page pair its place in the stream);
// each rule that matches the point strikes it, up to `times` answers.
//
// What strikes where:
// - before the frame is carried out: RemoveChip (the chip leaves the bus
//   first, so the frame already finds it gone) and Status (the adapter
//   refuses the frame: the answer keeps its length, byte 0 is the status,
//   the rest zero, nothing is done);
// - while a page-pair answer or a reader's EEPROM block is built: NotReady,
//   WrongAddress, WrongSum;
// - while a G3 reader answers: LinkLoss (on a relayed frame or a block),
//   WrongEcho and LostWrite (on a relayed frame);
// - on the finished answer: FlipBit, DropBytes and Garbage shape the bytes,
//   Late holds them back;
// - on the host's write call to the USB bridge, before the bytes go out:
//   WriteRefused (the point is the write call's index as its frame, the
//   command byte of the frame about to be written, and for a relayed G3
//   frame the reader's command).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "onewire/device.h"

namespace kwsim {

enum class FaultKind {
    FlipBit,       // value: bit number in the answer (byte * 8 + bit, bit 0 = LSB); random: drawn
    DropBytes,     // value: bytes lost from the end of the answer; random: 1..length drawn
    Late,          // value: milliseconds before the first byte goes out
    Status,        // value: the nonzero status the frame is refused with
    NotReady,      // value: page-pair answers (or reader blocks) sent "not ready" before the ready one
    WrongAddress,  // value: added to a page pair's (or reader block's) address echo
    WrongSum,      // value: added to a page pair's (or reader block's) checksum
    RemoveChip,    // rom: the chip detached from the bus (unset: every device)
    LinkLoss,      // the adapter loses the G3 reader until its next C0h handshake
    WrongEcho,     // value: added to a G3 answer's first echo byte before its sum is formed
    LostWrite,     // a G3 reader answers a command as done but does not carry it out
    WriteRefused,  // the USB bridge refuses the host's write call (an I/O error); nothing is sent
    Garbage,       // the answer's bytes replaced, cut short or flooded, as the plan's garbage source says
};

struct FaultRule {
    FaultKind kind = FaultKind::FlipBit;
    // Where it strikes; an unset field matches anything.
    std::optional<uint32_t> frame;   // request frame index (0 = first frame the firmware took)
    std::optional<uint8_t> command;  // command byte (code frames have none and never match)
    std::optional<uint32_t> pair;    // answer index within a page-pair or block stream (0 = first)
    std::optional<uint8_t> readerCommand;  // G3 command of a relayed frame (31h for stream blocks)
    uint32_t times = 1;              // answers it strikes; 0 = every matching answer
    uint32_t value = 0;
    bool random = false;
    std::optional<Rom> rom;
    uint32_t struck = 0;  // answers struck so far, kept by the plan

    // Built in one expression, e.g. FaultRule::of(FaultKind::Status, 7).atFrame(2).
    static FaultRule of(FaultKind kind, uint32_t value = 0) {
        FaultRule rule;
        rule.kind = kind;
        rule.value = value;
        return rule;
    }
    FaultRule atFrame(uint32_t index) const { return with([&](FaultRule& r) { r.frame = index; }); }
    FaultRule onCommand(uint8_t code) const { return with([&](FaultRule& r) { r.command = code; }); }
    FaultRule atPair(uint32_t index) const { return with([&](FaultRule& r) { r.pair = index; }); }
    FaultRule onReaderCommand(uint8_t code) const { return with([&](FaultRule& r) { r.readerCommand = code; }); }
    FaultRule striking(uint32_t count) const { return with([&](FaultRule& r) { r.times = count; }); }
    FaultRule drawn() const { return with([](FaultRule& r) { r.random = true; }); }
    FaultRule ofChip(const Rom& chip) const { return with([&](FaultRule& r) { r.rom = chip; }); }

private:
    template <typename Change>
    FaultRule with(Change change) const {
        FaultRule copy = *this;
        change(copy);
        return copy;
    }
};

// An answer about to be sent.
struct FaultPoint {
    uint32_t frame = 0;
    std::optional<uint8_t> command;
    std::optional<uint32_t> pair;
    std::optional<uint8_t> readerCommand;
};

// The rules that struck one answer.
class FaultHits {
public:
    explicit FaultHits(std::vector<FaultRule> rules = {}) : rules_(std::move(rules)) {}

    const std::vector<FaultRule>& rules() const { return rules_; }
    // The first Status rule's status, if any struck.
    std::optional<uint8_t> status() const;
    // Sum of the values of every struck rule of the kind.
    uint32_t total(FaultKind kind) const;
    // Whether a rule of the kind struck, whatever its value.
    bool has(FaultKind kind) const;

private:
    std::vector<FaultRule> rules_;
};

class FaultPlan {
public:
    explicit FaultPlan(std::vector<FaultRule> rules = {}, uint32_t seed = 1)
        : rules_(std::move(rules)), random_(seed) {}

    // The list itself: scenarios and tests add rules and read `struck`.
    std::vector<FaultRule>& rules() { return rules_; }
    const std::vector<FaultRule>& rules() const { return rules_; }
    void add(const FaultRule& rule) { rules_.push_back(rule); }

    // The rules that strike the answer at point, counted as struck.
    FaultHits take(const FaultPoint& point);
    // Whether a WriteRefused rule strikes the write of the frame at point
    // (counted as struck).
    bool refusesWrite(const FaultPoint& point);
    // Flips, drops and garbage the struck rules ask for, in the order they
    // were given.
    void shape(const FaultHits& hits, std::vector<uint8_t>& answer);

    // Where Garbage takes its bytes from (a fuzzer's input, say); without a
    // source, from the plan's seeded generator. Each struck answer takes one
    // byte that chooses what happens to it: its bytes replaced by as many
    // from the source, the answer cut to fewer bytes than it has, or up to
    // 256 bytes from the source sent after it.
    void setGarbageSource(std::function<uint8_t()> source) { garbage_ = std::move(source); }

private:
    uint8_t garbageByte() { return garbage_ ? garbage_() : static_cast<uint8_t>(random_()); }
    void garble(std::vector<uint8_t>& answer);

    std::vector<FaultRule> rules_;
    std::function<uint8_t()> garbage_;
    std::mt19937 random_;  // seeded: the same plan gives the same faults on every run
};

}  // namespace kwsim
