#include "foundation/mt_log.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

TEST(MTlogTest, KeepsFailuresWithTheirLabelAndReturnsTheCodeUnchanged) {
    MTlog log;
    EXPECT_EQ(log.log(0, "Chip_ReadPage"), 0);
    EXPECT_EQ(log.lineCount(), 0u) << "success is not a failure";

    EXPECT_EQ(log.log(211, "CanIRun"), 211);
    EXPECT_EQ(log.log(146), 146);
    EXPECT_EQ(log.latest(), "146 no chip found");
    EXPECT_EQ(log.full(), "CanIRun: 211 busy: another operation is running\n146 no chip found\n");

    log.clear();
    EXPECT_EQ(log.latest(), "");
    EXPECT_EQ(log.full(), "");
}

TEST(MTlogTest, KeepsOnlyTheLatestLines) {
    MTlog log;
    for (int i = 0; i < static_cast<int>(MTlog::kMaxLines) + 5; ++i)
        log.log(static_cast<uint8_t>(160 + i % 20), "step" + std::to_string(i));
    EXPECT_EQ(log.lineCount(), MTlog::kMaxLines);
    const std::string full = log.full();
    EXPECT_EQ(full.rfind("step5: ", 0), 0u) << "the five oldest lines are gone";
    EXPECT_EQ(log.latest().rfind("step1004: ", 0), 0u);
}

// The latest line a user is shown is the first failure of the latest
// operation that failed: what a failed step's clean-up logs after it is kept
// in the full log but does not hide the cause.
TEST(MTlogTest, LatestIsTheFirstFailureOfTheLatestFailingOperation) {
    MTlog log;
    {
        const MTlog::Operation open(log);
        log.note("a value read back");
        log.log(164, "KWA.InitCommunication (open /dev/ttyS0: Permission denied)");
        log.log(161, "KWA.PowerOFF");
    }
    EXPECT_EQ(log.latest(),
              "KWA.InitCommunication (open /dev/ttyS0: Permission denied): 164 the port could not be opened");
    EXPECT_EQ(log.lineCount(), 3u) << "the clean-up's failure is still kept";

    { const MTlog::Operation succeeding(log); }
    EXPECT_EQ(log.latest().rfind("KWA.InitCommunication", 0), 0u) << "an operation that logs nothing changes nothing";

    {
        const MTlog::Operation outer(log);
        log.log(171, "KWA.Wait");
        {
            // An export the host calls from inside its callback belongs to
            // the operation that called the callback.
            const MTlog::Operation inner(log);
            log.log(211, "CanIRun");
        }
        log.log(176, "KWA.Close");
    }
    EXPECT_EQ(log.latest(), "KWA.Wait: 171 the answer was incomplete after 1000 ms");

    // Outside any operation every line stands alone.
    log.log(146);
    log.log(148, "KWC.FindChip");
    EXPECT_EQ(log.latest().rfind("KWC.FindChip: 148", 0), 0u) << log.latest();
}

TEST(MTlogTest, LabelWithReasonAddsTheReasonInParenthesesWhenThereIsOne) {
    EXPECT_EQ(labelWithReason("FT_OpenEx", "ftdi_usb_open_dev: libusb_open() failed"),
              "FT_OpenEx (ftdi_usb_open_dev: libusb_open() failed)");
    EXPECT_EQ(labelWithReason("FT_OpenEx", ""), "FT_OpenEx");
}

}  // namespace
}  // namespace zorvik
