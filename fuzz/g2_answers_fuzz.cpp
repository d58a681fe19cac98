// A G2 reader behind the USB adapter's chip emulation whose answers (the
// emulation's acknowledgements and the blocks of the dumped chip) the input
// turns to garbage, during a touch and a download.
#include "fuzz/garbled_answers.h"
#include "fuzz/reused_library_state.h"
#include "library/devices/g3_installation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorvik::fuzz::GarbledAnswers answers(data, size);
    const bool compact = answers.input().ConsumeBool();
    zorvik::test::G2Installation rig({{"serial", 100231},
                                      {"form", compact ? "compact" : "full"},
                                      {"clock", "2026-12-13T07:30:00"},
                                      {"night", {{"seed", 5}}}});
    answers.strike(rig.firmware().faults(), 8, 140);
    zorvik::fuzz::touchAndDownload(*rig.state, [&] { return rig.open(); });
    return 0;
}
