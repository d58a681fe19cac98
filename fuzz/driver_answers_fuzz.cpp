// The 1-Wire driver adapter (model 3) has no answer frames: what reaches the
// library are the bytes of the bus. The input decides which byte calls of
// the driver fail, where the chip loses contact part-way through a byte, and
// how noisy the chip's reads are, during a touch and a transfer-chip
// download.
#include "fuzz/garbled_answers.h"
#include "fuzz/reused_library_state.h"
#include "fuzz/transfer_chip_rig.h"

namespace {

kwsim::TouchByteCalls calls(FuzzedDataProvider& input) {
    return {input.ConsumeIntegralInRange<uint32_t>(0, 2000), input.ConsumeIntegralInRange<uint32_t>(0, 400)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    zorvik::fuzz::TransferChipRig rig(ZV_MODEL_KWC, false);
    kwsim::KwcFaults faults;
    faults.touchByteFails = calls(input);
    faults.contactBreaks = calls(input);
    faults.contactBreakBits = input.ConsumeIntegralInRange<uint8_t>(1, 7);
    rig.installation.simulator.oneWireDriver()->setFaults(faults);
    kwsim::MemoryFaults& chip = rig.installation.chip().faults();
    chip.setFlakyReads(input.ConsumeProbability<double>() * 0.05, input.ConsumeIntegral<uint32_t>());
    chip.flipNextReads(input.ConsumeIntegralInRange<uint32_t>(0, 64));
    rig.touchAndDownload();
    return 0;
}
