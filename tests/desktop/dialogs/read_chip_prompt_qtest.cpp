#include "desktop/dialogs/read_chip_prompt.h"

#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "tests/desktop/dialogs/message_answer.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <deque>

namespace qvd {
namespace {

// A chip source that answers from a script: each touch takes the next
// answer, the last one stays.
class ScriptedChips : public ChipTouch {
public:
    struct Answer {
        std::uint8_t status;
        std::uint8_t family = 0;
        bool sensor = false;
        std::int64_t serial = 0;
    };

    explicit ScriptedChips(std::deque<Answer> script) : script_(std::move(script)) {}

    std::uint8_t Touch() override {
        ++touches;
        if (duringTouch) duringTouch();
        current_ = script_.front();
        if (script_.size() > 1) script_.pop_front();
        return current_.status;
    }
    ID8 ID() override { return ID8{{current_.family, 1, 2, 3, 4, 5, 6, 0x77}}; }
    bool Sensor() override { return current_.sensor; }
    std::int64_t SensorSerial() override { return current_.serial; }
    QString ID8ToStrWide(const ID8& id) override {
        return QStringLiteral("id %1").arg(id.bytes[0], 2, 16, QLatin1Char('0'));
    }
    void STOP() override { ++stops; }

    int touches = 0;
    int stops = 0;
    // What the library's message pump delivers while a touch runs.
    std::function<void()> duringTouch;

private:
    std::deque<Answer> script_;
    Answer current_{};
};

constexpr std::uint8_t kNoChip = 155;  // any failing touch
constexpr std::uint8_t kDS1996 = 0x0C;
constexpr std::uint8_t kDS1982 = 0x09;
constexpr std::uint8_t kDS1977 = 0x37;
constexpr std::uint8_t kDS1995 = 0x0A;

// A prompt that should have taken a chip long ago gives up, so that a fault
// fails the test instead of waiting for ever.
void giveUpAfterManyTouches(ScriptedChips& chips, TfReadChipEx& prompt) {
    chips.duringTouch = [&chips, &prompt] {
        if (chips.touches > 20) QTest::keyClick(&prompt, Qt::Key_Escape);
    };
}

const QString kWrongChip = QStringLiteral("1: Chip is not data chip.\nAttach data chip, please.");

}  // namespace

class ReadChipPromptTest : public QObject {
    Q_OBJECT

private slots:
    // The window the user sees: red, borderless, of its fixed size, the two white bold
    // labels on a dark-red panel.
    void isASmallRedWindowWithTwoLabels() {
        ScriptedChips chips({ScriptedChips::Answer{kNoChip}});
        TfReadChipEx prompt(chips);
        QCOMPARE(prompt.size(), QSize(TfReadChipEx::kWidth, TfReadChipEx::kHeight));
        QVERIFY(prompt.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(prompt.palette().color(QPalette::Window), QColor(Qt::red));
        QCOMPARE(prompt.findChild<QFrame*>("Panel1")->palette().color(QPalette::Window), QColor(187, 0, 0));
        const auto* label1 = prompt.findChild<QLabel*>("Label1");
        const auto* label2 = prompt.findChild<QLabel*>("Label2");
        QCOMPARE(label1->text(), QString("Attach chip to the adapter"));
        QCOMPARE(label2->text(), QString("or press <ESC>"));
        QCOMPARE(label1->font().pixelSize(), 16);
        QCOMPARE(label2->font().pixelSize(), 13);
        QVERIFY(label1->font().bold() && label2->font().bold());
        QCOMPARE(label1->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    // What the data prompt takes and what it hands back; failed touches in
    // between are waited out. 213 (a time chip with an invalid date) is a
    // chip on the adapter too.
    void theDataPromptTakesADataChipOrAReader_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("sensor");
        QTest::addColumn<QString>("id");
        QTest::newRow("DS1996") << 0 << int(kDS1996) << false << "id 0c";
        QTest::newRow("DS1996, invalid time") << 213 << int(kDS1996) << false << "id 0c";
        QTest::newRow("reader") << 0 << 0x33 << true << "20260412";
    }
    void theDataPromptTakesADataChipOrAReader() {
        QFETCH(int, status);
        QFETCH(int, family);
        QFETCH(bool, sensor);
        QFETCH(QString, id);
        ScriptedChips chips({{kNoChip}, {kNoChip}, {std::uint8_t(status), std::uint8_t(family), sensor, 20260412}});
        TfReadChipEx prompt(chips);
        giveUpAfterManyTouches(chips, prompt);
        MessageAnswer answers;
        QString ID = "stale";
        QVERIFY(prompt.TouchData(ID));
        QCOMPARE(ID, id);
        QCOMPARE(prompt.SensorSerial(), QString("20260412"));
        QCOMPARE(prompt.mres, TfReadChipEx::kAnswered);
        QCOMPARE(chips.touches, 3);
        QCOMPARE(answers.texts, QStringList());
        QVERIFY(!prompt.isVisible());
    }

    // Another family is refused with the error message and the prompt asks
    // again; the data chip put on the adapter then is taken. The library's
    // other data chips are refused the same way.
    void aWrongChipIsRefusedAndTheNextOneTaken_data() {
        QTest::addColumn<int>("family");
        QTest::newRow("DS1982") << int(kDS1982);
        QTest::newRow("DS1977") << int(kDS1977);
        QTest::newRow("DS1995") << int(kDS1995);
    }
    void aWrongChipIsRefusedAndTheNextOneTaken() {
        QFETCH(int, family);
        ScriptedChips chips({{0, std::uint8_t(family)}, {kNoChip}, {0, kDS1996}});
        TfReadChipEx prompt(chips);
        giveUpAfterManyTouches(chips, prompt);
        MessageAnswer answers;
        QString ID;
        QVERIFY(prompt.TouchData(ID));
        QCOMPARE(ID, QString("id 0c"));
        QCOMPARE(answers.texts, QStringList{kWrongChip});
        QCOMPARE(chips.touches, 3);
    }

    // A set with other families: those chips pass, the data chip does not.
    void theSetDecides() {
        ScriptedChips chips({{0, kDS1996}, {0, kDS1982}});
        TfReadChipEx prompt(chips);
        giveUpAfterManyTouches(chips, prompt);
        MessageAnswer answers;
        FamilySet eprom;
        eprom.set(kDS1982);
        QString ID;
        QVERIFY(prompt.Touch(eprom, "not an EPROM chip", ID));
        QCOMPARE(ID, QString("id 09"));
        QCOMPARE(answers.texts, QStringList{"1: not an EPROM chip"});
    }

    // ESC while no chip answers: false, the library is told to stop, the
    // window closes, no message.
    void escGivesUp() {
        ScriptedChips chips({ScriptedChips::Answer{kNoChip}});
        TfReadChipEx prompt(chips);
        MessageAnswer answers;
        QTimer::singleShot(0, &prompt, [&] {
            QTRY_VERIFY(chips.touches >= 2);  // the wait goes on
            QTest::keyClick(&prompt, Qt::Key_Escape);
        });
        QString ID = "stale";
        QVERIFY(!prompt.TouchData(ID));
        QCOMPARE(ID, QString());
        QVERIFY(prompt.EscPressed);
        QCOMPARE(prompt.mres, TfReadChipEx::kGivenUp);
        QCOMPARE(chips.stops, 1);
        QVERIFY(!prompt.isVisible());
        QCOMPARE(answers.texts, QStringList());

        // The next prompt waits afresh.
        const int before = chips.touches;
        QTimer::singleShot(0, &prompt, [&] {
            QTRY_VERIFY(chips.touches > before);
            QVERIFY(!prompt.EscPressed);
            QTest::keyClick(&prompt, Qt::Key_Escape);
        });
        QVERIFY(!prompt.TouchData(ID));
        QCOMPARE(chips.stops, 2);
    }

    // ESC delivered while a touch runs wins over the chip that touch found.
    void escDuringATouchWins() {
        ScriptedChips chips({{kNoChip}, {0, kDS1996}});
        TfReadChipEx prompt(chips);
        chips.duringTouch = [&] {
            if (chips.touches == 2) QTest::keyClick(&prompt, Qt::Key_Escape);
        };
        QString ID;
        QVERIFY(!prompt.TouchData(ID));
        QCOMPARE(prompt.mres, TfReadChipEx::kGivenUp);
        QCOMPARE(ID, QString());
        QCOMPARE(chips.stops, 1);
    }

    // On the library's simulated installation: the transfer chip (a DS1996)
    // on the serial adapter, and the G3 reader on the USB adapter.
    void theLibrarysChipAndReader() {
        MTCommunication communication;
        LibraryChipTouch chips(communication);
        TfReadChipEx prompt(chips);
        QString ID;

        communication.Downloader().Setup(ZV_MODEL_KWA, QStringLiteral("COM1"));
        QCOMPARE(int(startSession(communication)), 0);
        QVERIFY(prompt.TouchData(ID));
        QCOMPARE(communication.Chip().ID().bytes[0], kDS1996);
        QCOMPARE(ID, communication.ID8ToStrWide(communication.Chip().ID()));
        QCOMPARE(int(communication.CloseCommunication()), 0);

        communication.Downloader().setModel(ZV_MODEL_KWD);
        QCOMPARE(int(startSession(communication)), 0);
        QVERIFY(prompt.TouchData(ID));
        QCOMPARE(ID, QString("20260412"));
        QCOMPARE(prompt.SensorSerial(), QString("20260412"));
        QCOMPARE(int(communication.CloseCommunication()), 0);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::ReadChipPromptTest)
#include "read_chip_prompt_qtest.moc"
