// The communication log: every failure passes through it on its way back to
// the host, with the label of the step that failed. It keeps the latest
// failures, one line each, so that a user can find out why an adapter
// misbehaves; the code handed in is always the code handed back.
//
// The host's calls are operations: the first failure of an operation is its
// cause, and what its clean-up logs after that (a close, a power-off) only
// follows from it. The latest line the host is shown is that cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zorvik {

class MTlog {
public:
    static constexpr size_t kMaxLines = 1000;

    // One call of the host, from its start to its end. An operation begun
    // while another runs (the host calls the library from its own callback)
    // is part of the outer one.
    class Operation {
    public:
        explicit Operation(MTlog& log) : log_(log) {
            if (log_.depth_++ == 0) log_.operation_ = ++log_.operations_;
        }
        ~Operation() { --log_.depth_; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        MTlog& log_;
    };

    // Records a failure (code 0 is success and is not recorded) and returns
    // the code unchanged: callers write `return log.log(code, "Step")`.
    uint8_t log(uint8_t code, std::string_view label = {});

    // Records a diagnostic line that is not a failure (a value read back,
    // for instance).
    void note(std::string_view text);

    // The first failure of the latest operation that logged one (outside any
    // operation, every line is one of its own); without failures the latest
    // line, or an empty text.
    std::string latest() const;
    // All kept lines, oldest first, each ended by a line feed.
    std::string full() const;
    void clear() { lines_.clear(); }
    size_t lineCount() const { return lines_.size(); }

private:
    struct Line {
        std::string text;
        uint64_t operation = 0;
        bool failure = false;
    };
    void add(std::string_view text, bool failure);

    std::deque<Line> lines_;
    uint64_t operations_ = 0;  // operations begun so far
    uint64_t operation_ = 0;   // the one running while depth_ > 0
    int depth_ = 0;
};

// A step's label with the reason its failure had, in parentheses, as the
// system or the driver worded it: "FT_OpenEx (ftdi_usb_open_dev: ...)". The
// label alone when there is no reason.
std::string labelWithReason(std::string_view label, std::string_view reason);

}  // namespace zorvik
