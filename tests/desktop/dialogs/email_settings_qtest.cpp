/*
 * Drives the e-mail settings dialog with a Czech translation workbook and the program's message
 * box registered globally. Each case builds the dialog on one valid settings set and an injected
 * sender that only counts calls, changes fields by object name, and checks what problems()
 * reports, which boxes appear, whether the dialog stays open and what the settings hold
 * afterwards. A failed check keeps the settings untouched and sends nothing; a valid OK copies
 * every field back and, with mailing on, sends one test mail whose failure text is shown. Any
 * click that can open a box must run inside boxesDuring, which closes each box.
 */
#include "desktop/dialogs/email_settings.h"

#include "desktop/dialogs/message_dlg.h"
#include "tests/desktop/workbook_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace qvd {

// What the program's message box showed while an action ran.
struct Shown {
    QString caption;
    QString text;
};

class EmailSettingsTest : public QObject {
    Q_OBJECT

private:
    template <typename T>
    static T* find(QObject* form, const char* name) {
        // qFatal stops the whole run on a missing name, so no case goes on with a null component.
        T* object = form->findChild<T*>(QString::fromLatin1(name));
        if (!object) qFatal("no component %s", name);
        return object;
    }

    // Runs the action; every message box it opens is read and closed.
    QList<Shown> boxesDuring(const std::function<void()>& action) {
        QList<Shown> shown;
        QTimer watcher;
        // The box blocks the action while it runs its own event loop, in which this zero-interval
        // timer fires; when the box is visible its title and lMsg text are recorded and it is
        // closed with kModalOK, letting the action return.
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (!box_.isVisible()) return;
            shown.append({box_.windowTitle(), find<QLabel>(&box_, "lMsg")->text()});
            box_.done(kModalOK);
        });
        watcher.start(0);
        action();
        // An action that opens no box gives an empty list.
        return shown;
    }

    static rDownloaderEmail validSettings() {
        rDownloaderEmail s;
        // Mailing and login are on and every field is filled, so problems() finds nothing;
        // LastRecipient 1 selects the second of the two recipients.
        s.SendEmail = true;
        s.From = QStringLiteral("DE Vadiradezi 2007");
        s.Recipients = {QStringLiteral("anna@example.org"), QStringLiteral("ben@example.org")};
        s.LastRecipient = 1;
        s.Subject = QStringLiteral("Downloaded data");
        s.Body = QStringLiteral("Downloaded data are in attachement.");
        s.AskName = false;
        s.SMTP = QStringLiteral("smtp.example.org");
        s.Port = 587;
        s.SMTPLogin = true;
        s.UserName = QStringLiteral("guard");
        s.Password = QByteArray("s3cret");
        return s;
    }

    static bool sameSettings(const rDownloaderEmail& a, const rDownloaderEmail& b) {
        // Compares, one by one, the twelve fields the cases set.
        return a.SendEmail == b.SendEmail && a.From == b.From && a.Recipients == b.Recipients &&
               a.LastRecipient == b.LastRecipient && a.Subject == b.Subject && a.Body == b.Body &&
               a.AskName == b.AskName && a.SMTP == b.SMTP && a.Port == b.Port && a.SMTPLogin == b.SMTPLogin &&
               a.UserName == b.UserName && a.Password == b.Password;
    }

    CzechWorkbook workbook_;
    TfMB box_;
    int mailsSent_ = 0;
    TfEmailSettings::MailSender countingSender_ = [this](const rDownloaderEmail&, const QString& sensor,
                                                         const QString& base) {
        // A test mail sent from the dialog carries no sensor or base name.
        QVERIFY(sensor.isEmpty() && base.isEmpty());
        // Cases reset mailsSent_ to zero before the click they count.
        ++mailsSent_;
    };

private slots:
    void initTestCase() {
        // Only the texts listed here are translated; the other problem texts, such as Sender is
        // missing!, stay English in the expectations below.
        QVERIFY2(workbook_.write({{"Email settings", "Nastavení e-mailu"},
                                  {"Recipient is missing!", "Chybí příjemce!"},
                                  {"Wrong data input", "Chybně zadané údaje"},
                                  {"Wrong data input:", "Chybně zadané údaje:"},
                                  {"Test mail sent.", "Zkušební e-mail byl odeslán."}}),
                 qPrintable(workbook_.error));
        // Registered before any dialog is built, since the dialog's title is already translated
        // right after construction.
        setGlobalTranslation(workbook_.translation.get());
        setProgramMessageBox(&box_);
    }

    void cleanupTestCase() {
        // Cleared so that no global keeps pointing at these members once the test object is gone.
        setProgramMessageBox(nullptr);
        setGlobalTranslation(nullptr);
    }

    void isTranslatedAndMasksThePassword() {
        rDownloaderEmail settings = validSettings();
        TfEmailSettings dialog(settings, countingSender_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Nastavení e-mailu"));
        QCOMPARE(find<QLineEdit>(&dialog, "aePassword")->echoMode(), QLineEdit::Password);
    }

    void findsTheProblems_data() {
        // Each row pairs a change to the filled dialog with the exact problem text, in which each
        // problem is preceded by CR LF.
        QTest::addColumn<std::function<void(TfEmailSettings&)>>("change");
        QTest::addColumn<QString>("problems");
        using Change = std::function<void(TfEmailSettings&)>;
        // The helpers return changes rather than apply them, so rows can combine several, as the
        // login-off and mailing-off rows do.
        const auto edit = [](const char* name, const char* text) -> Change {
            return [=](TfEmailSettings& d) { find<QLineEdit>(&d, name)->setText(QString::fromUtf8(text)); };
        };
        const auto uncheck = [](const char* name) -> Change {
            return [=](TfEmailSettings& d) { find<QCheckBox>(&d, name)->setChecked(false); };
        };
        const auto clearList = [](TfEmailSettings& d) { find<QListWidget>(&d, "lbRecipient")->clear(); };
        QTest::newRow("all well") << Change([](TfEmailSettings&) {}) << "";
        QTest::newRow("no recipient") << Change(clearList) << "\r\nChybí příjemce!";
        QTest::newRow("first recipient blank") << Change([](TfEmailSettings& d) {
            find<QListWidget>(&d, "lbRecipient")->item(0)->setText(QStringLiteral("   "));
        }) << "\r\nChybí příjemce!";
        QTest::newRow("no sender") << edit("aeFrom", "") << "\r\nSender is missing!";
        QTest::newRow("no server") << edit("aeSMTP", "") << "\r\nSMTP server is missing!";
        QTest::newRow("port not a number") << edit("aePort", "25a") << "\r\nPort has to be a number!";
        QTest::newRow("empty port") << edit("aePort", "") << "\r\nPort has to be a number!";
        QTest::newRow("no user name") << edit("aeUserName", "") << "\r\nUser name is missing!";
        QTest::newRow("user name of blanks") << edit("aeUserName", "   ") << "\r\nUser name is missing!";
        QTest::newRow("no password") << edit("aePassword", "") << "\r\nPassword is missing!";
        QTest::newRow("no login: user and password not needed") << Change([&](TfEmailSettings& d) {
            uncheck("hcbSMTPlogin")(d);
            edit("aeUserName", "")(d);
            edit("aePassword", "")(d);
        }) << "";
        // With mailing off no field is checked at all, even an empty list and a non-numeric port.
        QTest::newRow("mailing off: nothing checked") << Change([&](TfEmailSettings& d) {
            clearList(d);
            edit("aeFrom", "")(d);
            edit("aePort", "x")(d);
            uncheck("hcbSendEmail")(d);
        }) << "";
        // Problems come in a fixed order, recipient before server before password, whatever order
        // the fields were changed in.
        QTest::newRow("several, in order") << Change([&](TfEmailSettings& d) {
            clearList(d);
            edit("aeSMTP", "")(d);
            edit("aePassword", "")(d);
        }) << "\r\nChybí příjemce!\r\nSMTP server is missing!\r\nPassword is missing!";
    }

    void findsTheProblems() {
        QFETCH(std::function<void(TfEmailSettings&)>, change);
        QFETCH(QString, problems);
        rDownloaderEmail settings = validSettings();
        TfEmailSettings dialog(settings, countingSender_);
        // FormShow must run before the change so that the fields hold the settings; problems() is
        // then read without clicking OK.
        dialog.FormShow();
        change(dialog);
        QCOMPARE(dialog.problems(), problems);
    }

    void aProblemKeepsTheDialogOpenAndTheSettings() {
        rDownloaderEmail settings = validSettings();
        const rDownloaderEmail before = settings;
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        find<QListWidget>(&dialog, "lbRecipient")->clear();
        find<QLineEdit>(&dialog, "aeSubject")->setText(QStringLiteral("changed"));
        mailsSent_ = 0;

        const QList<Shown> shown = boxesDuring([&] { find<QPushButton>(&dialog, "hbOK")->click(); });

        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("Chybně zadané údaje"));
        // The box shows the carriage return and line feed as one line break.
        QCOMPARE(shown[0].text, QStringLiteral("Chybně zadané údaje:\nChybí příjemce!"));
        QVERIFY(dialog.isVisible());
        // The edited subject is not taken over either: a failed check copies nothing back and
        // sends no test mail.
        QVERIFY(sameSettings(settings, before));
        QCOMPARE(mailsSent_, 0);
    }

    void showsAndStoresTheSettings() {
        rDownloaderEmail settings = validSettings();
        // With mailing off, the server and user fields start disabled and OK sends no test mail,
        // so no box opens.
        settings.SendEmail = false;
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        // The recipient edit shows the first entry, while the list selects LastRecipient, row 1.
        QCOMPARE(find<QLineEdit>(&dialog, "aeRecipient")->text(), QStringLiteral("anna@example.org"));
        QCOMPARE(find<QListWidget>(&dialog, "lbRecipient")->currentRow(), 1);
        QCOMPARE(find<QLineEdit>(&dialog, "aePort")->text(), QStringLiteral("587"));
        QCOMPARE(find<QLineEdit>(&dialog, "aePassword")->text(), QStringLiteral("s3cret"));
        QVERIFY(!find<QLineEdit>(&dialog, "aeSMTP")->isEnabled());
        QVERIFY(!find<QLineEdit>(&dialog, "aeUserName")->isEnabled());

        // Unchanged, OK gives back what was shown, and sends nothing.
        const rDownloaderEmail before = settings;
        mailsSent_ = 0;
        QVERIFY(boxesDuring([&] { find<QPushButton>(&dialog, "hbOK")->click(); }).isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(sameSettings(settings, before));
        QCOMPARE(mailsSent_, 0);

        // Changed, OK takes every field over.
        dialog.show();
        find<QLineEdit>(&dialog, "aeRecipient")->setText(QStringLiteral("cyril@example.org"));
        find<QPushButton>(&dialog, "btAddRecipient")->click();
        find<QLineEdit>(&dialog, "aeFrom")->setText(QStringLiteral("Office"));
        find<QLineEdit>(&dialog, "aeSubject")->setText(QStringLiteral("Data"));
        find<QLineEdit>(&dialog, "aeBody")->setText(QStringLiteral("Attached."));
        find<QCheckBox>(&dialog, "hcbAskName")->setChecked(true);
        find<QLineEdit>(&dialog, "aeSMTP")->setText(QStringLiteral("mail.example.net"));
        find<QLineEdit>(&dialog, "aePort")->setText(QStringLiteral("2525"));
        find<QCheckBox>(&dialog, "hcbSMTPlogin")->setChecked(false);
        find<QLineEdit>(&dialog, "aeUserName")->setText(QStringLiteral("night"));
        find<QLineEdit>(&dialog, "aePassword")->setText(QStringLiteral("pässword"));
        find<QPushButton>(&dialog, "hbOK")->click();

        rDownloaderEmail expected = before;
        expected.Recipients << QStringLiteral("cyril@example.org");
        // The added recipient is appended as the third entry and becomes the selection, so
        // LastRecipient becomes 2.
        expected.LastRecipient = 2;
        expected.From = QStringLiteral("Office");
        expected.Subject = QStringLiteral("Data");
        expected.Body = QStringLiteral("Attached.");
        expected.AskName = true;
        expected.SMTP = QStringLiteral("mail.example.net");
        expected.Port = 2525;
        expected.SMTPLogin = false;
        // User name and password are stored even with the login off.
        expected.UserName = QStringLiteral("night");
        // The password is stored in the local 8-bit encoding of the typed text.
        expected.Password = QStringLiteral("pässword").toLocal8Bit();
        QVERIFY(sameSettings(settings, expected));
        // Mailing is still off, so changes alone send no test mail.
        QCOMPARE(mailsSent_, 0);
    }

    void cancelTakesNothingOver() {
        rDownloaderEmail settings = validSettings();
        const rDownloaderEmail before = settings;
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        find<QLineEdit>(&dialog, "aeSMTP")->setText(QStringLiteral("other"));
        find<QPushButton>(&dialog, "hbCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(sameSettings(settings, before));
    }

    void okWithMailingOnSendsATestMail() {
        rDownloaderEmail settings = validSettings();
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        mailsSent_ = 0;
        const QList<Shown> shown = boxesDuring([&] { find<QPushButton>(&dialog, "hbOK")->click(); });
        // Mailing is on in the valid set, so OK sends one test mail, and the translated
        // confirmation is the only box.
        QCOMPARE(mailsSent_, 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Zkušební e-mail byl odeslán."));
    }

    void aFailedTestMailShowsItsErrorAndKeepsTheValues() {
        rDownloaderEmail settings = validSettings();
        TfEmailSettings dialog(settings, [](const rDownloaderEmail&, const QString&, const QString&) {
            // The sender reports failure by throwing, and the exception's text is what the box
            // shows.
            throw std::runtime_error("Cannot connect to the SMTP server: refused");
        });
        dialog.show();
        find<QLineEdit>(&dialog, "aeSMTP")->setText(QStringLiteral("down.example.org"));
        const QList<Shown> shown = boxesDuring([&] { find<QPushButton>(&dialog, "hbOK")->click(); });
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Cannot connect to the SMTP server: refused"));
        // The settings already hold the edited server when the mail fails, so they are stored
        // before the test mail is sent.
        QCOMPARE(settings.SMTP, QStringLiteral("down.example.org"));
    }

    void editsTheRecipientList() {
        rDownloaderEmail settings = validSettings();
        settings.LastRecipient = 7;  // out of range: nothing selected
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        auto* list = find<QListWidget>(&dialog, "lbRecipient");
        auto* edit = find<QLineEdit>(&dialog, "aeRecipient");
        QCOMPARE(list->currentRow(), -1);
        // Two of the five texts are refused, so the two stored recipients plus three added make
        // five rows, with the duplicate at index 3.
        for (const char* text : {"no-at-sign", "  ", " @", "anna@example.org", " x@y "}) {
            edit->setText(QString::fromLatin1(text));
            find<QPushButton>(&dialog, "btAddRecipient")->click();
        }
        // Without "@" or blank: not added; duplicates and blanks around are kept.
        QCOMPARE(list->count(), 5);
        QCOMPARE(list->item(2)->text(), QStringLiteral(" @"));
        QCOMPARE(list->item(4)->text(), QStringLiteral(" x@y "));

        list->setCurrentRow(1);
        // setCurrentRow emits no click, so the click handler is called directly to load the
        // selected row into the edit.
        dialog.lbRecipientClick();
        QCOMPARE(edit->text(), QStringLiteral("ben@example.org"));
        // After row 1 is deleted, the edit holds the text of the last remaining row.
        find<QPushButton>(&dialog, "btDeleteRecipient")->click();
        QCOMPARE(list->count(), 4);
        QCOMPARE(edit->text(), QStringLiteral(" x@y "));
    }

    void loginFieldsFollowTheChecks() {
        rDownloaderEmail settings = validSettings();
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        auto* send = find<QCheckBox>(&dialog, "hcbSendEmail");
        auto* login = find<QCheckBox>(&dialog, "hcbSMTPlogin");
        auto* user = find<QLineEdit>(&dialog, "aeUserName");
        QVERIFY(user->isEnabled());
        // Login off disables user name and password; login is turned back on before mailing is
        // switched off, which disables the login check, port and user name.
        login->click();
        QVERIFY(!user->isEnabled() && !find<QLineEdit>(&dialog, "aePassword")->isEnabled());
        login->click();
        send->click();
        QVERIFY(!user->isEnabled() && !login->isEnabled() && !find<QLineEdit>(&dialog, "aePort")->isEnabled());
        // Mailing back on enables the fields again, the user name too, since the login is on.
        send->click();
        QVERIFY(user->isEnabled() && find<QLineEdit>(&dialog, "aeFrom")->isEnabled());
    }

    // A user name stored empty is held as one blank: the field shows it
    // empty; with the login on, OK names it missing and sends nothing; with
    // the login off, the settings keep the name as they hold it.
    void aBlankUserNameIsMissing_data() {
        QTest::addColumn<bool>("login");
        QTest::newRow("login") << true;
        QTest::newRow("no login") << false;
    }
    void aBlankUserNameIsMissing() {
        QFETCH(bool, login);
        rDownloaderEmail settings = validSettings();
        settings.UserName = QStringLiteral(" ");
        settings.SMTPLogin = login;
        TfEmailSettings dialog(settings, countingSender_);
        dialog.show();
        QCOMPARE(find<QLineEdit>(&dialog, "aeUserName")->text(), QString());
        mailsSent_ = 0;
        const QList<Shown> shown = boxesDuring([&] { find<QPushButton>(&dialog, "hbOK")->click(); });
        QCOMPARE(shown.size(), 1);
        if (login) {
            QCOMPARE(shown[0].text, QStringLiteral("Chybně zadané údaje:\nUser name is missing!"));
            QVERIFY(dialog.isVisible());
            QCOMPARE(mailsSent_, 0);
        } else {
            // Without the login the check passes, so the only box is the test mail's confirmation.
            QCOMPARE(mailsSent_, 1);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(settings.UserName, QStringLiteral(" "));
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::EmailSettingsTest)
#include "email_settings_qtest.moc"
