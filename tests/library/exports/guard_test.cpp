#include "exports/guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "foundation/precondition.h"

namespace zorvik {
namespace {

class ExportBoundary : public ::testing::Test {
protected:
    void SetUp() override { libraryState().runtime.log().clear(); }
    void TearDown() override { libraryState().runtime.log().clear(); }

    static bool logged(const std::string& line) {
        return libraryState().runtime.log().full().find(line) != std::string::npos;
    }
};

// No exception leaves an export: a broken limit becomes 232 (a file
// operation's failure 231) and is logged with the step and the message;
// exports without a status give their fallback.
TEST_F(ExportBoundary, ExceptionsBecomeStatusesOrFallbacks) {
    EXPECT_EQ(guarded("Step", []() -> uint8_t { throw PreconditionError("count too high"); }), ZV_STATUS_PRECONDITION);
    EXPECT_TRUE(logged("Step (count too high): 232"));
    EXPECT_EQ(guarded("Save", []() -> uint8_t { throw std::runtime_error("disk full"); }, ZV_STATUS_FILE),
              ZV_STATUS_FILE);
    EXPECT_TRUE(logged("Save (disk full): 231"));
    EXPECT_EQ(guarded("Other", []() -> uint8_t { throw 7; }), ZV_STATUS_PRECONDITION);

    EXPECT_EQ(guardedOr("Text", 5, []() -> int { throw std::bad_alloc(); }), 5);
    EXPECT_TRUE(logged("Text: 232"));
    EXPECT_STREQ(guardedOr("Log", "", []() -> const char* { throw std::bad_alloc(); }), "");
    int calls = 0;
    guardedVoid("Void", [&] {
        ++calls;
        throw std::logic_error("x");
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(guardedOr("Fine", 0, [] { return 42; }), 42);
}

}  // namespace
}  // namespace zorvik
