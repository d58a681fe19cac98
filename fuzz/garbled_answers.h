// Adapter answers shaped by a fuzzer's input: the head of the input chooses
// which answers turn to garbage, the rest is the garbage itself (see
// kwsim::FaultKind::Garbage). A touch and a download through such answers
// must end with a status: no crash, no hang, nothing read or written outside
// a buffer.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <exception>

#include "adapters/fault_plan.h"
#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "foundation/library_state.h"

namespace zorvik::fuzz {

class GarbledAnswers {
public:
    GarbledAnswers(const uint8_t* data, size_t size) : input_(data, size) {}
    GarbledAnswers(const GarbledAnswers&) = delete;
    GarbledAnswers& operator=(const GarbledAnswers&) = delete;

    FuzzedDataProvider& input() { return input_; }

    // One to eight rules, each at a request frame below `frames` or at an
    // answer below `pairs` of a stream, striking one to four answers; their
    // garbage comes from what is left of the input.
    void strike(kwsim::FaultPlan& plan, uint32_t frames, uint32_t pairs) {
        const int rules = input_.ConsumeIntegralInRange(1, 8);
        for (int i = 0; i < rules; ++i) {
            kwsim::FaultRule rule =
                kwsim::FaultRule::of(kwsim::FaultKind::Garbage).striking(input_.ConsumeIntegralInRange<uint32_t>(1, 4));
            rule = pairs > 0 && input_.ConsumeBool() ? rule.atPair(input_.ConsumeIntegralInRange<uint32_t>(0, pairs))
                                                     : rule.atFrame(input_.ConsumeIntegralInRange<uint32_t>(0, frames));
            plan.add(rule);
        }
        plan.setGarbageSource([this] { return input_.ConsumeIntegral<uint8_t>(); });
    }

private:
    FuzzedDataProvider input_;
};

// The host's steps up to a download, each as its export runs it (an
// exception becomes a status there, so it is no finding here).
template <class Open>
void touchAndDownload(LibraryState& state, Open&& open) {
    try {
        if (open() != 0 || chipTouch(state) != 0) return;
        state.chip.Purpose = 1;
        chipDownload(state);
    } catch (const std::exception&) {
    }
}

}  // namespace zorvik::fuzz
