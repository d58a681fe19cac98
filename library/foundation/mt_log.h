// The communication log: every failure passes through it on its way back to
// the host, with the label of the step that failed. It keeps the latest
// failures, one line each, so that a user can find out why an adapter
// misbehaves; the code handed in is always the code handed back.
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

    // Records a failure (code 0 is success and is not recorded) and returns
    // the code unchanged: callers write `return log.log(code, "Step")`.
    uint8_t log(uint8_t code, std::string_view label = {});

    // Records a diagnostic line that is not a failure (a value read back,
    // for instance).
    void note(std::string_view text);

    // The latest line, or an empty text.
    std::string latest() const;
    // All kept lines, oldest first, each ended by a line feed.
    std::string full() const;
    void clear() { lines_.clear(); }
    size_t lineCount() const { return lines_.size(); }

private:
    std::deque<std::string> lines_;
};

}  // namespace zorvik
