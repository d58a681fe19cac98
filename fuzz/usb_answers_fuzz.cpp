// The USB adapter (model 7) answering a touch and a transfer-chip download
// (DS1996 or DS1977, page pairs streamed) with garbage the input shapes.
#include "fuzz/garbled_answers.h"
#include "fuzz/reused_library_state.h"
#include "fuzz/transfer_chip_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorvik::fuzz::GarbledAnswers answers(data, size);
    zorvik::fuzz::TransferChipRig rig(ZV_MODEL_KWD, answers.input().ConsumeBool());
    answers.strike(rig.installation.adapterFirmware()->faults(), 40, 300);
    rig.touchAndDownload();
    return 0;
}
