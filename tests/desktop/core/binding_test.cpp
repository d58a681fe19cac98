// The binding against the real library on the simulated installation the
// test's environment names (ZORVIK_SIMULATOR, read when the library loads):
// a serial adapter with a DS1996 transfer chip and a USB adapter with a G3
// reader, on virtual time.
#include "desktop/core/downloader_adapter_control.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "desktop/core/short_string.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace qvd {
namespace {

const char kNoSimulator[] =
    "the binding tests run on the simulator: ZORVIK_SIMULATOR must name "
    "tests/desktop/core/binding_scenario.json (ctest sets it)";

// The library's state lives as long as the process. This test comes first,
// before any other opens a session.
TEST(BindingBeforeASession, TheAdapterIdentifierIsAllZero) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR")) << kNoSimulator;
    MTCommunication comm;
    const ID8 id = comm.Downloader().ID();
    for (std::uint8_t byte : id.bytes) EXPECT_EQ(byte, 0);
}

// The warnings of the binding's logging category, while it exists.
class BindingWarnings {
public:
    BindingWarnings() {
        messages_ = &texts;
        previous_ = qInstallMessageHandler(&collect);
    }
    ~BindingWarnings() {
        qInstallMessageHandler(previous_);
        messages_ = nullptr;
    }
    BindingWarnings(const BindingWarnings&) = delete;
    BindingWarnings& operator=(const BindingWarnings&) = delete;

    QStringList texts;

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && qstrcmp(context.category, lcBinding().categoryName()) == 0)
            messages_->append(message);
        else
            previous_(type, context, message);
    }
    static inline QStringList* messages_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
};

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR")) << kNoSimulator; }
    // Closes the session a test opened.
    void TearDown() override {
        if (comm.setuped()) {
            EXPECT_EQ(comm.CloseCommunication(), ZV_OK);
        }
    }

    // The session on the serial adapter, with the transfer chip touched.
    void openOnTheTransferChip() {
        comm.Downloader().Setup(ZV_MODEL_KWA, QStringLiteral("COM1"));
        ASSERT_EQ(startSession(comm), ZV_OK) << comm.log().toStdString();
        ASSERT_EQ(comm.Chip().Touch(), ZV_OK) << comm.log().toStdString();
        ASSERT_EQ(comm.Chip().Purpose(), 1);
    }

    MTCommunication comm;
    QTemporaryDir dir;
};

TEST_F(BindingTest, APortNameReachesTheLibraryCutBeforeTheCharacterThatDoesNotFit) {
    const QString ascii(300, u'P');
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");  // four bytes
    struct Case {
        const char* what;
        QString port;
        QString expected;
    };
    const Case cases[] = {
        {"plain", "COM5", "COM5"},
        {"device path", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"empty", "", ""},
        {"300 characters", ascii, ascii.left(255)},
        {"two-byte character across the cut", QString(200, u'a') + QString(30, u'ř'),
         QString(200, u'a') + QString(27, u'ř')},
        {"three-byte characters ending at the cut", QString(100, u'€'), QString(85, u'€')},
        {"four-byte character across the cut", u'x' + grin.repeated(70), u'x' + grin.repeated(63)},
    };
    for (const Case& c : cases) {
        comm.Downloader().setCom(c.port);
        EXPECT_EQ(comm.Downloader().com(), c.expected) << c.what;
    }
}

TEST_F(BindingTest, TheModelIsCutToTheLibrarysByte) {
    const struct {
        int model;
        int expected;
    } cases[] = {{7, 7}, {0x103, 3}, {-1, 255}};
    for (const auto& c : cases) {
        comm.Downloader().setModel(c.model);
        EXPECT_EQ(comm.Downloader().model(), c.expected) << c.model;
    }
}

TEST_F(BindingTest, TheSessionStartsOnlyWithTheAdapterAnswering) {
    const struct {
        int model;
        std::uint8_t status;
    } cases[] = {{ZV_MODEL_KWD, ZV_OK}, {2, ZV_STATUS_UNKNOWN_MODEL}};
    for (const auto& c : cases) {
        comm.Downloader().setModel(c.model);
        EXPECT_EQ(startSession(comm), c.status) << c.model;
        EXPECT_EQ(comm.setuped(), c.status == ZV_OK) << c.model;
        if (comm.setuped()) {
            EXPECT_EQ(comm.CloseCommunication(), ZV_OK);
        }
    }
    // The adapter identified itself with the identity it answers.
    EXPECT_EQ(comm.ID8ToStr(comm.Downloader().ID()), "8100000000C1D2EF");
}

// Only a session that started is closed: closing an adapter that was never
// opened (or whose failed open the library closed already) would retry for a
// second and log every failed attempt. What closeSession does shows in the
// library's log and in the session's state.
TEST_F(BindingTest, OnlyASessionThatStartedIsClosed) {
    const struct {
        const char* what;
        int model;
        QString port;
        bool start;
    } cases[] = {
        {"never started", ZV_MODEL_KWD, QString(), false},
        {"start failed", ZV_MODEL_KWA, QStringLiteral("COM9"), true},
        {"started", ZV_MODEL_KWD, QString(), true},
    };
    for (const auto& c : cases) {
        comm.Downloader().Setup(c.model, c.port);
        if (c.start) startSession(comm);
        const bool started = comm.setuped();
        comm.logClear();
        closeSession(comm);
        EXPECT_EQ(comm.log().toStdString(), "") << c.what;
        EXPECT_FALSE(comm.setuped()) << c.what;
        // A started session was closed, so that it starts again.
        if (started) {
            EXPECT_EQ(comm.StartCommunication(), ZV_OK) << c.what << comm.log().toStdString();
            closeSession(comm);
        }
    }
}

TEST_F(BindingTest, AnIdentifierSurvivesBothTextForms) {
    openOnTheTransferChip();
    const ID8 id = comm.Chip().ID();
    EXPECT_EQ(id.bytes[0], 0x0C);  // DS1996
    EXPECT_EQ(comm.CalcCRC8(id), id.bytes[7]);
    ID8 other = id;
    other.bytes[3] ^= 1;
    EXPECT_FALSE(comm.EqualID(id, other));

    const struct {
        const char* what;
        std::function<QString(const ID8&)> toText;
        std::function<bool(const QString&, ID8&)> toID;
    } forms[] = {
        {"plain", [&](const ID8& i) { return comm.ID8ToStr(i); },
         [&](const QString& t, ID8& i) { return comm.StrToID8(t, i); }},
        {"wide", [&](const ID8& i) { return comm.ID8ToStrWide(i); },
         [&](const QString& t, ID8& i) { return comm.StrWideToID8(t, i); }},
    };
    for (const auto& form : forms) {
        const QString text = form.toText(id);
        EXPECT_GE(text.size(), 16) << form.what;
        ID8 back{};
        EXPECT_TRUE(form.toID(text, back)) << form.what << ' ' << text.toStdString();
        EXPECT_TRUE(comm.EqualID(id, back)) << form.what << ' ' << text.toStdString();
    }
}

TEST_F(BindingTest, AnEventIsCopiedWholeByItsSixteenBitIndex) {
    openOnTheTransferChip();
    ASSERT_EQ(comm.Chip().Download(), ZV_OK) << comm.log().toStdString();
    const auto table = std::make_unique<rNUVData>();
    comm.Chip().NUVData(*table);
    const int count = comm.Chip().GetNuvCount();
    ASSERT_EQ(count, table->Count);
    ASSERT_GT(count, 2);

    const struct {
        int idx;
        int event;  // position in the table; -1: nothing copied
    } cases[] = {{1, 0}, {count, count - 1}, {0x10000 + 2, 1}, {0, -1}, {count + 1, -1}};
    for (const auto& c : cases) {
        rEvent event;
        std::memset(&event, 0xA5, sizeof event);
        comm.Chip().GetNuvEvent(c.idx, event);
        if (c.event < 0) {
            rEvent untouched;
            std::memset(&untouched, 0xA5, sizeof untouched);
            EXPECT_EQ(std::memcmp(&event, &untouched, sizeof event), 0) << c.idx;
        } else {
            EXPECT_EQ(std::memcmp(&event, &table->Event[c.event], sizeof event), 0) << c.idx;
        }
    }
    rEvent first{};
    comm.Chip().GetNuvEvent(1, first);
    EXPECT_GT(first.DateTime, 40000.0);  // a date of this century
}

TEST_F(BindingTest, AChipDownloadsIntoAFolderWithANonAsciiName) {
    openOnTheTransferChip();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("jiří")));
    const QString raw = dir.filePath(QStringLiteral("jiří/night.qvd"));
    const QString csv = dir.filePath(QStringLiteral("jiří/night.csv"));

    ASSERT_EQ(comm.Chip().DownloadAndSave(raw), ZV_OK) << comm.log().toStdString();
    EXPECT_GT(QFileInfo(raw).size(), 0);
    const int count = comm.Chip().GetNuvCount();
    ASSERT_GT(count, 2);
    ASSERT_EQ(comm.Chip().GetCSVData(csv), ZV_OK) << comm.log().toStdString();
    EXPECT_GT(QFileInfo(csv).size(), 0);

    // Something else decoded in between; the file brings the night back.
    const std::uint8_t header[11] = {0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x45, 0x23, 0x01, 0x00, 0xFF};
    comm.Decode_Download(header, 10);
    ASSERT_NE(comm.Chip().GetNuvCount(), count);
    EXPECT_EQ(comm.Chip().LoadAndProcess(raw), ZV_OK) << comm.log().toStdString();
    EXPECT_EQ(comm.Chip().GetNuvCount(), count);
}

TEST_F(BindingTest, AFilePathLongerThanTheLibraryTakesIsRefusedNotCut) {
    openOnTheTransferChip();
    const QString raw = dir.filePath(QStringLiteral("night.qvd"));
    ASSERT_EQ(comm.Chip().DownloadAndSave(raw), ZV_OK) << comm.log().toStdString();
    const int count = comm.Chip().GetNuvCount();

    // A path of 300 bytes whose first 255 name a raw download file in a
    // folder that exists: a cut path would load that file or write beside it.
    const QString folder = dir.filePath(QString(100, u'f'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const qsizetype nameBytes = 300 - folder.toUtf8().size() - 1;
    const QString longPath = folder + u'/' + QString(nameBytes - 4, u'n') + QStringLiteral(".qvd");
    ASSERT_EQ(longPath.toUtf8().size(), 300);
    const QString cutPath = QString::fromUtf8(longPath.toUtf8().left(255));
    ASSERT_TRUE(QFile::copy(raw, cutPath));
    const QStringList folderBefore = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);

    const QString warning = QStringLiteral("File path too long for the library (300 bytes, at most 255): ") + longPath;
    QString info = QStringLiteral("untouched");
    const struct {
        const char* member;
        std::function<std::uint8_t()> call;
    } members[] = {
        {"DownloadAndSave", [&] { return comm.Chip().DownloadAndSave(longPath); }},
        {"UpgradeChip", [&] { return comm.Chip().UpgradeChip(longPath); }},
        {"LoadAndProcess", [&] { return comm.Chip().LoadAndProcess(longPath); }},
        {"GetCSVData", [&] { return comm.Chip().GetCSVData(longPath); }},
        {"VAUInfo", [&] { return comm.Downloader().VAUInfo(longPath, info, 255); }},
        {"VAU", [&] { return comm.Downloader().VAU(longPath, 7, 0xFF); }},
    };
    for (const auto& m : members) {
        BindingWarnings warnings;
        EXPECT_EQ(m.call(), ZV_STATUS_FILE) << m.member;
        EXPECT_EQ(warnings.texts, QStringList{warning}) << m.member;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), folderBefore) << m.member;
        EXPECT_EQ(QFileInfo(cutPath).size(), QFileInfo(raw).size()) << m.member;
        EXPECT_EQ(comm.Chip().GetNuvCount(), count) << m.member;
    }
    EXPECT_EQ(info, "untouched");
}

TEST_F(BindingTest, TheReaderSettingsComeBackInTheirFields) {
    comm.Downloader().setModel(ZV_MODEL_KWD);
    ASSERT_EQ(startSession(comm), ZV_OK) << comm.log().toStdString();
    ASSERT_EQ(comm.Chip().Touch(), ZV_OK) << comm.log().toStdString();
    MTSensor& sensor = comm.Sensor();
    sensor.Load();
    EXPECT_EQ(sensor.Serial, 20260412);
    EXPECT_EQ(sensor.Firmware, 2);
    // The reader's 32-character field, as the library hands it over.
    EXPECT_EQ(sensor.Description, QStringLiteral("Night round, north gate") + QString(9, QChar(0)));
    EXPECT_TRUE(sensor.Seconds);
    EXPECT_EQ(sensor.UseBitsID, 0x0E);
    EXPECT_EQ(sensor.AntiVandalAddress, 0xE000u);
    EXPECT_EQ(sensor.ActualSize, comm.Chip().ActualSize());
    EXPECT_EQ(sensor.DateTime, comm.Chip().DateTime());

    // A setting written to the reader comes back with the next touch.
    const int volume = sensor.Volume == 2 ? 1 : 2;
    ASSERT_EQ(sensor.SetVolume(volume), ZV_OK) << comm.log().toStdString();
    ASSERT_EQ(comm.Chip().Touch(), ZV_OK) << comm.log().toStdString();
    sensor.Load();
    EXPECT_EQ(sensor.Volume, volume);
}

TEST_F(BindingTest, TheSettingsGiveTheLibraryItsPortAndModelAndTakeThemBack) {
    const QString ini = dir.filePath(QStringLiteral("qvdownload.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QStringLiteral("[Adapter]\nPort=") + QString(130, u'ř') + QStringLiteral("\nTyp=1\n")).toUtf8());
    file.close();

    DownloaderAdapterControl adapter(comm.Downloader());
    SettingsContext context;
    context.path = ini;
    context.programFolder = dir.path() + u'/';
    context.translate = [](const QString&, const QString& english) { return english; };
    context.adapter = &adapter;
    Settings settings = LoadSettings(context);
    EXPECT_EQ(comm.Downloader().com(), QString(127, u'ř'));  // 254 of 260 bytes
    EXPECT_EQ(comm.Downloader().model(), ZV_MODEL_KWA);

    // What the adapter dialog changes in the library is kept at exit.
    comm.Downloader().Setup(ZV_MODEL_KWE, QStringLiteral("/dev/ttyS2"));
    ASSERT_TRUE(SaveSettings(context, settings));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("Port=/dev/ttyS2"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Typ=5"))) << saved.toStdString();
}

}  // namespace
}  // namespace qvd
