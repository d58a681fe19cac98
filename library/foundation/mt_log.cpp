#include "foundation/mt_log.h"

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
    note(line);
    return code;
}

void MTlog::note(std::string_view text) {
    if (lines_.size() == kMaxLines) lines_.pop_front();
    lines_.emplace_back(text);
}

std::string MTlog::latest() const {
    return lines_.empty() ? std::string() : lines_.back();
}

std::string MTlog::full() const {
    std::string text;
    for (const std::string& line : lines_) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

}  // namespace zorvik
