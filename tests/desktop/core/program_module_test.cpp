#include "desktop/core/program_module.h"
#include "desktop/core/smtp_transfer.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

TEST(ProgramModule, FindsTheExportOrSaysWhichPartIsMissing) {
    struct Case {
        const char* module;
        const char* name;
        const char* whyNot;  // empty: found
    };
    const Case cases[] = {
        {kSmtpModule, kSmtpTransferExport, ""},
        {kSmtpModule, "qvdNoSuchExport", "the module qvdownload-smtp.so has no qvdNoSuchExport"},
        {"qvdownload-none.so", kSmtpTransferExport, "the module qvdownload-none.so cannot be loaded ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.name);
        QString whyNot;
        void* address = moduleExport(c.module, c.name, whyNot);
        EXPECT_EQ(address != nullptr, *c.whyNot == '\0');
        if (*c.whyNot == '\0')
            EXPECT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();
        else
            EXPECT_TRUE(whyNot.startsWith(QString::fromUtf8(c.whyNot))) << whyNot.toStdString();
    }
}

}  // namespace
}  // namespace qvd
