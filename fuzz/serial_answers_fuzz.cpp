// The serial adapters (models 1 and 5) answering a touch and a transfer-chip
// download (DS1996 or DS1977) with garbage the input shapes.
#include "fuzz/garbled_answers.h"
#include "fuzz/reused_library_state.h"
#include "fuzz/transfer_chip_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorvik::fuzz::GarbledAnswers answers(data, size);
    const uint8_t model = answers.input().ConsumeBool() ? ZV_MODEL_KWA : ZV_MODEL_KWE;
    zorvik::fuzz::TransferChipRig rig(model, answers.input().ConsumeBool());
    answers.strike(rig.installation.adapterFirmware()->faults(), 900, 0);
    rig.touchAndDownload();
    return 0;
}
