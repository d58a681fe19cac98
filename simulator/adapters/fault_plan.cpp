#include "adapters/fault_plan.h"

#include <algorithm>

namespace kwsim {

namespace {

bool pairOnly(FaultKind kind) {
    return kind == FaultKind::NotReady || kind == FaultKind::WrongAddress || kind == FaultKind::WrongSum;
}

bool readerOnly(FaultKind kind) {
    return kind == FaultKind::LinkLoss || kind == FaultKind::WrongEcho || kind == FaultKind::LostWrite;
}

bool writeOnly(FaultKind kind) { return kind == FaultKind::WriteRefused; }

bool matches(const FaultRule& rule, const FaultPoint& point) {
    if (rule.times != 0 && rule.struck >= rule.times) return false;
    if (rule.frame && *rule.frame != point.frame) return false;
    if (rule.command && rule.command != point.command) return false;
    if (rule.pair && rule.pair != point.pair) return false;
    if (rule.readerCommand && rule.readerCommand != point.readerCommand) return false;
    // Stream faults and reader faults have no meaning for any other answer,
    // so they wait for one instead of being spent on the first that comes.
    if (readerOnly(rule.kind) && !point.readerCommand) return false;
    return !pairOnly(rule.kind) || point.pair.has_value();
}

}  // namespace

std::optional<uint8_t> FaultHits::status() const {
    for (const FaultRule& rule : rules_) {
        if (rule.kind == FaultKind::Status) return static_cast<uint8_t>(rule.value);
    }
    return std::nullopt;
}

uint32_t FaultHits::total(FaultKind kind) const {
    uint32_t sum = 0;
    for (const FaultRule& rule : rules_) {
        if (rule.kind == kind) sum += rule.value;
    }
    return sum;
}

bool FaultHits::has(FaultKind kind) const {
    return std::any_of(rules_.begin(), rules_.end(), [kind](const FaultRule& rule) { return rule.kind == kind; });
}

FaultHits FaultPlan::take(const FaultPoint& point) {
    std::vector<FaultRule> struck;
    for (FaultRule& rule : rules_) {
        if (writeOnly(rule.kind) || !matches(rule, point)) continue;
        ++rule.struck;
        struck.push_back(rule);
    }
    return FaultHits(std::move(struck));
}

bool FaultPlan::refusesWrite(const FaultPoint& point) {
    bool refused = false;
    for (FaultRule& rule : rules_) {
        if (!writeOnly(rule.kind) || !matches(rule, point)) continue;
        ++rule.struck;
        refused = true;
    }
    return refused;
}

void FaultPlan::shape(const FaultHits& hits, std::vector<uint8_t>& answer) {
    for (const FaultRule& rule : hits.rules()) {
        if (answer.empty()) return;
        const auto bits = static_cast<uint32_t>(answer.size() * 8);
        const auto length = static_cast<uint32_t>(answer.size());
        if (rule.kind == FaultKind::FlipBit) {
            // A bit beyond the answer wraps around rather than vanishing,
            // so a rule written for a longer answer still flips something.
            const uint32_t bit = (rule.random ? random_() : rule.value) % bits;
            answer[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        } else if (rule.kind == FaultKind::DropBytes) {
            const uint32_t lost = rule.random ? 1 + random_() % length : rule.value;
            answer.resize(lost >= length ? 0 : length - lost);
        } else if (rule.kind == FaultKind::Garbage) {
            garble(answer);
        }
    }
}

void FaultPlan::garble(std::vector<uint8_t>& answer) {
    switch (garbageByte() % 3) {
        case 0:
            for (uint8_t& byte : answer) byte = garbageByte();
            break;
        case 1:
            answer.resize(garbageByte() % answer.size());
            break;
        default: {
            const size_t flood = 1 + garbageByte();
            for (size_t i = 0; i < flood; ++i) answer.push_back(garbageByte());
            break;
        }
    }
}

}  // namespace kwsim
