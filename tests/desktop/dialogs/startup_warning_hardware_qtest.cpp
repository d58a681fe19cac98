// The start-up warning of the desktop program on the real back ends, for a
// serial port its user may not open: the warning names the cause with the
// group that gives the right to serial ports, and the system's reason. Run
// as root, the session is started while the process acts as an
// unprivileged user.
#include "desktop/core/mt_communication.h"
#include "desktop/dialogs/program_start.h"
#include "tests/desktop/dialogs/message_answer.h"
#include "tests/library/support/unopenable_port.h"

#include <QtTest>

#include <optional>

namespace qvd {

class StartupWarningHardwareTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "the real back ends are under test");
    }

    void aPortTheUserMayNotOpenShowsPermissionDeniedAndTheDialoutHint() {
        const zorvik::test::UnopenablePort port;
        if (port.path().empty()) QSKIP(port.why().c_str());
        const QString path = QString::fromStdString(port.path());
        MTCommunication communication;
        communication.Downloader().Setup(ZV_MODEL_KWA, path);
        MessageAnswer answers;
        {
            std::optional<zorvik::test::ActingAsNobody> nobody;
            if (port.openerIsNobody()) {
                nobody.emplace();
                if (!nobody->acting()) QSKIP("root cannot act as the unprivileged user here");
            }
            QVERIFY(!openProgramSession(communication));
        }
        QCOMPARE(answers.texts, QStringList{QStringLiteral("0: Unable to initialize communication! (164)\n"
                                                           "Make sure that adapter is conected and set-up.\n"
                                                           "Permission denied — add the user to the group dialout\n"
                                                           "open %1: Permission denied")
                                                .arg(path)});
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::StartupWarningHardwareTest)
#include "startup_warning_hardware_qtest.moc"
