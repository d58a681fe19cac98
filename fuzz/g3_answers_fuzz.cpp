// A G3 reader behind the USB adapter whose answers (relayed frames and
// blocks of its event stream) the input turns to garbage, during a touch and
// a download.
#include "fuzz/garbled_answers.h"
#include "fuzz/reused_library_state.h"
#include "library/devices/g3_installation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorvik::fuzz::GarbledAnswers answers(data, size);
    const uint32_t touches = answers.input().ConsumeIntegralInRange<uint32_t>(0, 400);
    zorvik::test::G3Installation rig(
        {{"firmware", 2}, {"clock", "2026-12-12T08:00:00"}, {"serial", 4711}, {"events", {{"touches", touches}, {"seed", 3}}}});
    answers.strike(rig.firmware().faults(), 60, 40);
    zorvik::fuzz::touchAndDownload(*rig.state, [&] { return rig.open(); });
    return 0;
}
