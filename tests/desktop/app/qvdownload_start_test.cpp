// qvdownload --help and --version print and end before the program starts:
// no display, no settings, no library session needed.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd {
namespace {

const QString kProgram = QStringLiteral(QVD_PROGRAM);

TEST(QvdownloadStart, HelpAndVersionNeedNoDisplayAndTouchNothing) {
    const struct {
        const char* option;
        const char* says;
    } cases[] = {{"--help", "--simulator <scenario>"}, {"-h", "--version"}, {"--version", "qvdownload "}};
    for (const auto& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZORVIK_SIMULATOR"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(kProgram, {QLatin1String(c.option)});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(process.exitCode(), 0) << c.option << err.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.says))) << c.option << out.toStdString();
        EXPECT_EQ(err.toStdString(), "") << c.option;
        // Nothing was written: no settings, no downloads folder, no lock.
        EXPECT_TRUE(QDir(home.path()).isEmpty()) << c.option;
    }
}

}  // namespace
}  // namespace qvd
