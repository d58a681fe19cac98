#include "desktop/core/session_start.h"

#include "tests/desktop/workbook_fixture.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

// The warning carries the library's status between its two sentences, each
// in the program's language, with a carriage return between the lines.
TEST(SessionStartWarning, NamesTheStatusBetweenTheTranslatedSentences) {
    EXPECT_EQ(sessionStartWarning(141),
              "Unable to initialize communication! (141)\rMake sure that adapter is conected and set-up.");

    CzechWorkbook workbook;
    ASSERT_TRUE(workbook.write({
        {"Unable to initialize communication!", "Nelze zahájit komunikaci!"},
        {"Make sure that adapter is conected and set-up.", "Zkontrolujte připojení adaptéru."},
    })) << workbook.error.toStdString();
    setGlobalTranslation(workbook.translation.get());
    EXPECT_EQ(sessionStartWarning(1), "Nelze zahájit komunikaci! (1)\rZkontrolujte připojení adaptéru.");
    setGlobalTranslation(nullptr);
}

}  // namespace
}  // namespace qvd
