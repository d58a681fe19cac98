// qvdownload-cli decode --picture: the rounds picture of a saved raw file,
// drawn without a display.
#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <gtest/gtest.h>

#include "tests/desktop/cli/cli_fixture.h"

namespace qvd {
namespace {

using namespace cli_test;

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray kPdfSignature("%PDF-");

// The width and height a PNG's header chunk gives.
QSize pngSize(const QByteArray& png) {
    const auto number = [&png](int at) {
        return int(quint32(quint8(png[at])) << 24 | quint32(quint8(png[at + 1])) << 16 |
                   quint32(quint8(png[at + 2])) << 8 | quint32(quint8(png[at + 3])));
    };
    return png.size() < 24 ? QSize() : QSize(number(16), number(20));
}

class QvdownloadCliPicture : public QvdownloadCli {
protected:
    // Runs with no display and no platform named, as on a server.
    Outcome decode(const QString& raw, const QString& picture, const QStringList& more = {},
                   const QStringList& environment = {}) const {
        QStringList arguments{QStringLiteral("decode"), raw};
        if (!picture.isEmpty()) arguments << QStringLiteral("--picture") << picture;
        return run(arguments + more, QStringList{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY="),
                                                 QStringLiteral("QT_QPA_PLATFORM=")} +
                                         environment);
    }

    // The raw file of the simulated transfer chip's night.
    QString downloadedNight() const {
        const Outcome chip = download(kChipAndReader);
        EXPECT_EQ(chip.exit, 0) << chip.err.toStdString();
        for (const QString& file : downloadedFiles())
            if (file.endsWith(QStringLiteral(".qvd"))) return QDir(downloads()).filePath(file);
        ADD_FAILURE() << "no raw file";
        return {};
    }
};

TEST_F(QvdownloadCliPicture, DrawsTheNightAsPngOrPdfByTheSuffix) {
    const QString raw = downloadedNight();
    ASSERT_FALSE(raw.isEmpty());
    const struct {
        const char* name;
        const QByteArray& signature;
    } cases[] = {{"rounds.png", kPngSignature}, {"rounds.pdf", kPdfSignature}, {"ROUNDS.PDF", kPdfSignature}};
    for (const auto& c : cases) {
        const QString picture = home.filePath(QLatin1String(c.name));
        const Outcome decoded = decode(raw, picture);
        EXPECT_EQ(decoded.exit, 0) << c.name << decoded.err.toStdString();
        EXPECT_TRUE(decoded.out.value(0).startsWith(QStringLiteral("Total NUV Events="))) << c.name;
        EXPECT_TRUE(fileBytes(picture).startsWith(c.signature)) << c.name;
    }
    // A night of rounds: a row for each of its checkpoints under the time axis.
    const QSize size = pngSize(fileBytes(home.filePath(QStringLiteral("rounds.png"))));
    EXPECT_GT(size.width(), 600);
    EXPECT_GT(size.height(), 200);
}

// A file without events gives a picture that says so, and the exit status
// of an empty chip.
TEST_F(QvdownloadCliPicture, NoEventsDrawAnEmptyPicture) {
    const QString raw = home.filePath(QStringLiteral("empty.qvd"));
    QFile empty(raw);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString picture = home.filePath(QStringLiteral("empty.png"));
    const Outcome decoded = decode(raw, picture);
    EXPECT_EQ(decoded.exit, 3) << decoded.err.toStdString();
    EXPECT_TRUE(fileBytes(picture).startsWith(kPngSignature));
}

// The picture's texts are in the settings' language.
TEST_F(QvdownloadCliPicture, IsDrawnInTheSettingsLanguage) {
    const QString raw = downloadedNight();
    ASSERT_FALSE(raw.isEmpty());
    const auto picture = [&](const char* language, const char* name) {
        QFile settings(settingsFile());
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray("[GENERAL]\r\nLanguage=") + language + "\r\n");
        settings.close();
        const QString file = home.filePath(QLatin1String(name));
        const Outcome decoded = decode(raw, file, {QStringLiteral("--settings"), settingsFile()});
        EXPECT_EQ(decoded.exit, 0) << decoded.err.toStdString();
        return fileBytes(file);
    };
    const QByteArray english = picture("ENG", "english.png");
    ASSERT_TRUE(english.startsWith(kPngSignature));
    EXPECT_EQ(picture("ENG", "again.png"), english);
    const QByteArray german = picture("GER", "german.png");
    EXPECT_TRUE(german.startsWith(kPngSignature));
    EXPECT_NE(german, english);
}

// The libraries for drawing and for mail are loaded only by a run that
// needs them.
TEST_F(QvdownloadCliPicture, OnlyARunThatDrawsLoadsQtGui) {
    const QString raw = downloadedNight();
    ASSERT_FALSE(raw.isEmpty());
    const QStringList loaderLog{QStringLiteral("LD_DEBUG=files")};
    const Outcome plain = decode(raw, {}, {}, loaderLog);
    EXPECT_EQ(plain.exit, 0);
    EXPECT_TRUE(plain.err.contains(QStringLiteral("libQt6Core"))) << "no loader log";
    EXPECT_FALSE(plain.err.contains(QStringLiteral("libQt6Gui")));
    EXPECT_FALSE(plain.err.contains(QStringLiteral("libcurl")));
    const Outcome drawn = decode(raw, home.filePath(QStringLiteral("rounds.png")), {}, loaderLog);
    EXPECT_EQ(drawn.exit, 0);
    EXPECT_TRUE(drawn.err.contains(QStringLiteral("libQt6Gui")));
    EXPECT_FALSE(drawn.err.contains(QStringLiteral("libcurl")));
}

TEST_F(QvdownloadCliPicture, APictureThatCannotBeWrittenIsNamedAndFailsTheRun) {
    const QString raw = downloadedNight();
    ASSERT_FALSE(raw.isEmpty());
    for (const QString& picture : {home.filePath(QStringLiteral("no/such/folder/rounds.png")),
                                   home.filePath(QStringLiteral("no/such/folder/rounds.pdf"))}) {
        const Outcome decoded = decode(raw, picture);
        EXPECT_EQ(decoded.exit, 1) << picture.toStdString();
        EXPECT_TRUE(decoded.err.startsWith(QStringLiteral("Unable to write file\n") + picture + u'\n'))
            << decoded.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(picture));
    }
}

}  // namespace
}  // namespace qvd
