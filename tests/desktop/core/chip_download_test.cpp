// The command "Chip download" against the real library on the simulated
// installation of binding_scenario.json (a DS1996 transfer chip on the serial
// adapter, a G3 reader on the USB adapter), driven by a scripted prompt. The
// transfer chip's memory is put back after every test that cleared it.
#include "desktop/core/chip_download.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd {
namespace {

const QString kHyphens = QStringLiteral("-----------------");
const QString kNotAttached = QStringLiteral("Chip was not attached (or chip is damaged)!");
const QString kNotDataChip = QStringLiteral("Chip is not data chip!");
const QString kOtherChip = QStringLiteral("This is not the chip the data came from; its data were not deleted.");
const QString kQuestion = QStringLiteral("Do you want to delete data from chip?");
const QString kDeleted = QStringLiteral("Data in chip deleted.");
const QString kKept = QStringLiteral("Data stay in chip (you can delete data by setting chip to transfer).");
// A DS1996 that is not the one on the adapter, and a DS1990A.
const QString kAnotherDataChip = QStringLiteral("0C-000000ABCDEF*5E");
const QString kTouchChip = QStringLiteral("01-000000ABCDEF*77");

// The read-chip prompt, the boxes and the wait window of a test. Each prompt
// takes the next answer of the script: the chip or reader on the adapter (an
// empty answer, and every prompt once the script is used up), the user giving
// up (kGiveUp), or the identifier text of a chip put there instead.
class ScriptedUi : public DownloadUi {
public:
    static inline const QString kGiveUp = QStringLiteral("<ESC>");

    explicit ScriptedUi(MTCommunication& comm) : comm_(comm) {}

    bool TouchData(QString& ID) override {
        ++touches;
        const QString answer = script.isEmpty() ? QString() : script.takeFirst();
        if (answer == kGiveUp) return false;
        if (!answer.isEmpty()) {
            ID = answer;
            return true;
        }
        if (comm_.Chip().Touch() != ZV_OK) return false;
        serial_ = QString::number(comm_.Chip().SensorSerial());
        ID = comm_.Chip().Sensor() ? serial_ : comm_.ID8ToStrWide(comm_.Chip().ID());
        return true;
    }
    QString SensorSerial() const override { return serial_; }
    void showWait(const QString& mainCaption) override {
        EXPECT_FALSE(waiting);
        waiting = true;
        waitCaptions << mainCaption;
        if (exitDuringDownload) comm_.STOP();
    }
    void hideWait() override {
        EXPECT_TRUE(waiting);
        waiting = false;
    }
    void error(const QString& text) override { errors << text; }
    bool confirm(const QString& question) override {
        questions << question;
        return !answers.isEmpty() && answers.takeFirst();
    }
    void processMessages() override { ++messageRounds; }

    QStringList script;
    QList<bool> answers;              // to the confirmation boxes; No when used up
    bool exitDuringDownload = false;  // the user leaves while the wait window shows
    int touches = 0;
    bool waiting = false;
    QStringList waitCaptions;
    QStringList errors;
    QStringList questions;
    int messageRounds = 0;

private:
    MTCommunication& comm_;
    QString serial_;
};

class ListSink : public ReportSink {
public:
    void clear() override { lines.clear(); }
    void add(const QString& line) override { lines << line; }
    QStringList lines;
};

class ChipDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR")) << "ctest names the simulated installation";
        options.programFolder = dir.path() + u'/';
        options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        options.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(7, 30, 0)); };
    }
    void TearDown() override {
        if (chipBytes > 0) restoreTheTransferChip();
        if (comm.setuped()) {
            EXPECT_EQ(comm.CloseCommunication(), ZV_OK);
        }
    }

    // The session on the serial adapter, with the transfer chip's info page
    // and data kept.
    void openOnTheTransferChip() {
        openOn(ZV_MODEL_KWA);
        ASSERT_EQ(comm.Chip().Touch(), ZV_OK);
        ASSERT_EQ(comm.Chip().RawDownload(-2, chipBytes), ZV_OK) << comm.log().toStdString();
        comm.Chip().RawDownloadData(chipImage);
    }
    void restoreTheTransferChip() {
        comm.Chip().setRawUploadData(chipImage);
        ASSERT_EQ(comm.Chip().Touch(), ZV_OK);
        ASSERT_EQ(comm.Chip().RawUpload(chipBytes), ZV_OK) << comm.log().toStdString();
    }
    void openOn(int model) {
        comm.Downloader().Setup(model, QStringLiteral("COM1"));
        ASSERT_EQ(startSession(comm), ZV_OK) << comm.log().toStdString();
    }
    ChipDownload command() { return command(ui); }
    ChipDownload command(ScriptedUi& prompt) { return ChipDownload(comm, prompt, list, table, options); }

    // Whether the chip on the adapter still holds data to download.
    std::uint8_t downloadStatus() {
        EXPECT_EQ(comm.Chip().Touch(), ZV_OK);
        return comm.Chip().Download();
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    MTCommunication comm;
    QTemporaryDir dir;
    ScriptedUi ui{comm};
    ListSink list;
    EventTable table;
    ChipDownloadOptions options;
    const QString base = QStringLiteral("20261213073000");
    std::int32_t chipBytes = 0;
    RawBuffer chipImage{};
};

TEST_F(ChipDownloadTest, AChipIsReportedSavedAndClearedForItsNextUse) {
    openOnTheTransferChip();
    command().amiChipDownloadsClick();

    const int count = table.rowCount();
    ASSERT_GT(count, 2);
    ASSERT_EQ(list.lines.size(), count + 4) << list.lines.join(u'\n').toStdString();
    EXPECT_EQ(list.lines[0], kHyphens);
    EXPECT_EQ(list.lines[1], QStringLiteral("Total NUV Events=%1").arg(count));
    EXPECT_TRUE(list.lines[2].startsWith(QStringLiteral("DOWNLOAD INTO PC: "))) << list.lines[2].toStdString();
    EXPECT_EQ(list.lines[count + 2], QStringLiteral("Data saved into :") + dir.filePath(base));
    EXPECT_EQ(list.lines[count + 3], kDeleted);
    EXPECT_EQ(ui.waitCaptions, QStringList{QStringLiteral("Downloading data to PC for sensor ")});
    EXPECT_FALSE(ui.waiting);
    EXPECT_EQ(ui.touches, 2);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join(u'\n').toStdString();
    EXPECT_TRUE(ui.questions.isEmpty());

    EXPECT_EQ(files(), (QStringList{base + ".csv", base + ".qvd"}));
    EXPECT_GT(QFileInfo(dir.filePath(base + ".qvd")).size(), 0);
    QFile csv(dir.filePath(base + ".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> csvLines = csv.readAll().split('\n');
    // Definitions and header (14 lines), the rows, and nothing after the last line end.
    EXPECT_EQ(csvLines.size(), 14 + count + 1);
    EXPECT_TRUE(csvLines.last().isEmpty());

    // The chip was cleared: the next command finds it empty, writes nothing
    // and leaves the table of the last download alone.
    command().amiChipDownloadsClick();
    EXPECT_EQ(list.lines, (QStringList{kHyphens, QStringLiteral("Chip is empty")}));
    EXPECT_EQ(files().size(), 2);
    EXPECT_EQ(table.rowCount(), count);

    // The night again, in the same second: its files stand beside the first ones.
    restoreTheTransferChip();
    command().amiChipDownloadsClick();
    const QString second = base + "-2";
    EXPECT_EQ(files(), (QStringList{second + ".csv", second + ".qvd", base + ".csv", base + ".qvd"}));
    EXPECT_EQ(list.lines.value(list.lines.size() - 2), QStringLiteral("Data saved into :") + dir.filePath(second))
        << list.lines.join(u'\n').toStdString();
}

TEST_F(ChipDownloadTest, AReaderNamesTheSensorAndIsNeitherClearedNorAsked) {
    openOn(ZV_MODEL_KWD);
    QList<QStringList> mailed;
    options.sendEmail = true;
    options.recipients = {QStringLiteral("night@example.org"), QStringLiteral("office@example.org")};
    options.mailFiles = [&](const QString& sensor, const QString& baseName) {
        mailed << QStringList{sensor, baseName};
    };

    command().amiChipDownloadsClick();

    EXPECT_EQ(files(), (QStringList{base + ".csv", base + ".qvd"}));
    EXPECT_EQ(mailed, (QList<QStringList>{{"20260412", dir.filePath(base)}}));
    ASSERT_GT(table.rowCount(), 2);
    EXPECT_EQ(list.lines.size(), table.rowCount() + 6);
    EXPECT_EQ(
        list.lines.mid(list.lines.size() - 4),
        (QStringList{QStringLiteral("Data saved into :") + dir.filePath(base), QStringLiteral("Sending email to:"),
                     QStringLiteral("night@example.org"), QStringLiteral("office@example.org")}));
    EXPECT_EQ(ui.touches, 1);
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(ChipDownloadTest, ACommandThatDownloadsNothingWritesNoCsvClearsNothingAndSaysWhy) {
    openOnTheTransferChip();
    const struct {
        const char* what;
        QString touch;
        bool exit;
        QString line;
        int waits;
    } cases[] = {
        {"given up at the prompt", ScriptedUi::kGiveUp, false, QStringLiteral("Download cancelled."), 0},
        {"stopped by the user", QString(), true, QStringLiteral("Download failed (status 255)."), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.clear();
        table.append(EventRow{});  // the rows of an earlier download
        ScriptedUi prompt(comm);
        prompt.script = {c.touch};
        prompt.exitDuringDownload = c.exit;
        command(prompt).amiChipDownloadsClick();
        EXPECT_EQ(list.lines, (QStringList{kHyphens, c.line})) << list.lines.join(u'\n').toStdString();
        EXPECT_EQ(prompt.waitCaptions.size(), c.waits);
        EXPECT_FALSE(prompt.waiting);
        EXPECT_EQ(prompt.touches, 1);
        EXPECT_TRUE(prompt.errors.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath(base + ".csv")));
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_EQ(downloadStatus(), ZV_OK);  // the data are still on the chip
    }
}

TEST_F(ChipDownloadTest, AProgramFolderTooLongForTheLibraryIsRefusedBeforeThePrompt) {
    options.programFolder = dir.filePath(QString(250, u'f')) + u'/';
    ASSERT_TRUE(QDir().mkpath(options.programFolder));
    command().amiChipDownloadsClick();
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].endsWith(options.programFolder + base + ".qvd")) << ui.errors[0].toStdString();
    EXPECT_EQ(ui.touches, 0);
    EXPECT_TRUE(ui.waitCaptions.isEmpty());
    EXPECT_EQ(list.lines, QStringList{kHyphens});
    EXPECT_TRUE(QDir(options.programFolder).isEmpty());
}

// Without clearing after the save, the chip is not touched again and keeps
// its data whatever the policy says; the download names the chip it took.
TEST_F(ChipDownloadTest, AChipIsKeptWhenClearingIsOff) {
    openOnTheTransferChip();
    restoreTheTransferChip();
    ScriptedUi prompt(comm);
    options.deletePolicy = DataDeletePolicy::Yes;
    options.clearAfterSave = false;
    prompt.script = QStringList{QString()};
    const DownloadResult result = command(prompt).amiChipDownloadsClick();
    ASSERT_EQ(result.outcome, DownloadOutcome::Downloaded) << list.lines.join(u'\n').toStdString();
    EXPECT_EQ(result.clearing, ChipClearing::Kept);
    EXPECT_FALSE(result.chipId.isEmpty());
    EXPECT_EQ(prompt.touches, 1);
    EXPECT_EQ(list.lines.last(), kKept);
    EXPECT_EQ(downloadStatus(), ZV_OK);
}

TEST_F(ChipDownloadTest, AFailedClearingFollowsThePolicy) {
    const QString& giveUp = ScriptedUi::kGiveUp;
    struct Case {
        const char* what;
        DataDeletePolicy policy;
        QStringList clearingTouches;  // after the download's own; then the adapter
        QList<bool> answers;
        QStringList questions;
        QStringList errors;
        bool deleted;
    };
    const Case cases[] = {
        {"ask, no", DataDeletePolicy::Ask, {giveUp}, {false}, {kQuestion}, {kNotAttached}, false},
        {"ask, yes", DataDeletePolicy::Ask, {giveUp}, {true}, {kQuestion}, {kNotAttached}, true},
        {"yes", DataDeletePolicy::Yes, {giveUp}, {}, {}, {kNotAttached}, true},
        {"yes, given up again", DataDeletePolicy::Yes, {giveUp, giveUp}, {}, {}, {kNotAttached, kNotAttached}, false},
        {"no", DataDeletePolicy::No, {giveUp}, {}, {}, {kNotAttached}, false},
        // A chip swapped in meanwhile is never written, at the first touch or the retry.
        {"swapped, no", DataDeletePolicy::No, {kAnotherDataChip}, {}, {}, {kOtherChip}, false},
        {"swapped, yes",
         DataDeletePolicy::Yes,
         {kAnotherDataChip, kAnotherDataChip},
         {},
         {},
         {kOtherChip, kOtherChip},
         false},
        {"swapped, then back", DataDeletePolicy::Ask, {kAnotherDataChip}, {true}, {kQuestion}, {kOtherChip}, true},
        // Not a data chip at all: nothing is asked.
        {"a touch chip", DataDeletePolicy::Ask, {kTouchChip}, {}, {}, {kNotDataChip}, false},
    };
    openOnTheTransferChip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTheTransferChip();
        table.clear();
        ScriptedUi prompt(comm);
        options.deletePolicy = c.policy;
        prompt.script = QStringList{QString()} + c.clearingTouches;
        prompt.answers = c.answers;
        command(prompt).amiChipDownloadsClick();
        ASSERT_GT(table.rowCount(), 2) << list.lines.join(u'\n').toStdString();
        EXPECT_EQ(prompt.questions, c.questions);
        EXPECT_EQ(prompt.errors, c.errors);
        EXPECT_EQ(list.lines.last(), c.deleted ? kDeleted : kKept);
        EXPECT_EQ(downloadStatus(), c.deleted ? ZV_STATUS_NOTHING_TO_DOWNLOAD : ZV_OK);
    }
}

}  // namespace
}  // namespace qvd
