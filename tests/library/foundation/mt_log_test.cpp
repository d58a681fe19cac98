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

}  // namespace
}  // namespace zorvik
