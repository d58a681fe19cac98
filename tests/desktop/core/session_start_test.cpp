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

// The warning adds the explanation after its two sentences; the cause is
// translated, the system's reason is not.
TEST(SessionStartWarning, EndsWithTheCauseAndTheSystemsReason) {
    const QString logged =
        QStringLiteral("KWA.InitCommunication (open /dev/ttyS0: Permission denied): 164 the port could not be opened");
    EXPECT_EQ(sessionStartWarning(164, logged),
              "Unable to initialize communication! (164)\rMake sure that adapter is conected and set-up.\r"
              "Permission denied — add the user to the group dialout\ropen /dev/ttyS0: Permission denied");

    CzechWorkbook workbook;
    ASSERT_TRUE(workbook.write({
        {"Permission denied — add the user to the group dialout",
         "Přístup odepřen — přidejte uživatele do skupiny dialout"},
    })) << workbook.error.toStdString();
    setGlobalTranslation(workbook.translation.get());
    EXPECT_TRUE(
        sessionStartWarning(164, logged)
            .endsWith("\rPřístup odepřen — přidejte uživatele do skupiny dialout\ropen /dev/ttyS0: Permission denied"))
        << sessionStartWarning(164, logged).toStdString();
    setGlobalTranslation(nullptr);
}

}  // namespace
}  // namespace qvd
