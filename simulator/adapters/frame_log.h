// Everything that crossed the adapter's wire, as the firmware saw it: each
// request frame it took (8-byte code frames of the boot loader included)
// and each answer it sent, in order. Tests check the library's frames byte
// for byte against it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kwsim {

struct LoggedFrame {
    enum class Kind { Request, Response };
    Kind kind;
    uint32_t frame;  // index of the request frame (0 = the first one taken)
    std::vector<uint8_t> bytes;

    bool operator==(const LoggedFrame&) const = default;
};

class FrameLog {
public:
    void request(uint32_t frame, std::span<const uint8_t> bytes) { add(LoggedFrame::Kind::Request, frame, bytes); }
    // An answer as it went onto the wire (after any fault shaped it).
    void response(uint32_t frame, std::span<const uint8_t> bytes) { add(LoggedFrame::Kind::Response, frame, bytes); }

    const std::vector<LoggedFrame>& entries() const { return entries_; }
    std::vector<std::vector<uint8_t>> requests() const { return only(LoggedFrame::Kind::Request); }
    std::vector<std::vector<uint8_t>> responses() const { return only(LoggedFrame::Kind::Response); }
    void clear() { entries_.clear(); }

private:
    void add(LoggedFrame::Kind kind, uint32_t frame, std::span<const uint8_t> bytes) {
        entries_.push_back({kind, frame, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    std::vector<std::vector<uint8_t>> only(LoggedFrame::Kind kind) const {
        std::vector<std::vector<uint8_t>> out;
        for (const LoggedFrame& entry : entries_) {
            if (entry.kind == kind) out.push_back(entry.bytes);
        }
        return out;
    }

    std::vector<LoggedFrame> entries_;
};

}  // namespace kwsim
