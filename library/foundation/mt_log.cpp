#include "foundation/mt_log.h"

#include <algorithm>

#include "foundation/status.h"

namespace zorvik {

uint8_t MTlog::log(uint8_t code, std::string_view label) {
    if (code == 0) return code;
    std::string line;
    if (!label.empty()) {
        line.append(label);
        line.append(": ");
    }
    line.append(std::to_string(code));
    line.append(" ");
    line.append(statusText(code));
    add(line, true);
    return code;
}

void MTlog::note(std::string_view text) { add(text, false); }

void MTlog::add(std::string_view text, bool failure) {
    if (lines_.size() == kMaxLines) lines_.pop_front();
    lines_.push_back(Line{std::string(text), depth_ > 0 ? operation_ : ++operations_, failure});
}

std::string MTlog::latest() const {
    auto last = std::find_if(lines_.rbegin(), lines_.rend(), [](const Line& line) { return line.failure; });
    if (last == lines_.rend()) return lines_.empty() ? std::string() : lines_.back().text;
    // The lines of one operation follow each other.
    const uint64_t operation = last->operation;
    for (auto line = last; line != lines_.rend() && line->operation == operation; ++line) {
        if (line->failure) last = line;
    }
    return last->text;
}

std::string MTlog::full() const {
    std::string text;
    for (const Line& line : lines_) {
        text.append(line.text);
        text.push_back('\n');
    }
    return text;
}

std::string labelWithReason(std::string_view label, std::string_view reason) {
    std::string text(label);
    if (!reason.empty()) {
        text.append(" (");
        text.append(reason);
        text.append(")");
    }
    return text;
}

}  // namespace zorvik
