#include "desktop/core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd {
namespace {

// An executable in folder with the given files beside it.
PathEnvironment environment(const QString& folder, QStringList files, bool writable) {
    PathEnvironment env;
    env.executableFolder = folder;
    env.home = "/home/guard";
    env.dataBesideExecutable = "../share/qvdownload";
    env.installedData = "/usr/share/qvdownload";
    env.exists = [files](const QString& path) { return files.contains(path); };
    env.writable = [folder, writable](const QString& asked) { return QDir(asked) == QDir(folder) && writable; };
    return env;
}

PathEnvironment environment(bool writable) { return environment("/opt/qvd/bin", {}, writable); }

// A writable program folder alone is no portable install: a root job running
// the installed program must not write into its bin folder.
TEST(AppPaths, PortableOnlyWhenAMarkerAsksForIt) {
    struct Case {
        QString folder;
        QStringList files;
        bool writable;
        bool portable;
    };
    const Case cases[] = {
        {"/opt/qvd/bin", {}, true, false},
        {"/opt/qvd/bin", {"/opt/qvd/bin/portable"}, true, true},
        {"/opt/qvd/bin", {"/opt/qvd/bin/qvdownload.ini"}, true, true},
        {"/opt/qvd/bin", {"/opt/qvd/bin/portable"}, false, false},
        {"/opt/qvd/bin", {"/opt/qvd/portable"}, true, false},
        {"/usr/bin", {"/usr/bin/portable", "/usr/bin/qvdownload.ini"}, true, false},
        {"/usr/local/bin", {"/usr/local/bin/portable"}, true, false},
        {"/bin", {"/bin/qvdownload.ini"}, true, false},
        {"/sbin", {"/sbin/portable"}, true, false},
        {"/usrdata/qvd", {"/usrdata/qvd/portable"}, true, true},
    };
    for (const Case& c : cases) {
        const AppPaths paths = resolveAppPaths(environment(c.folder, c.files, c.writable));
        EXPECT_EQ(paths.portable, c.portable) << c.folder.toStdString() << " " << c.files.join(' ').toStdString();
        if (c.portable) {
            EXPECT_EQ(paths.settingsFile, c.folder + "/qvdownload.ini");
            EXPECT_EQ(paths.dataFolder, c.folder + "/");
        } else {
            EXPECT_EQ(paths.settingsFile, "/home/guard/.config/qvdownload/qvdownload.ini");
            EXPECT_EQ(paths.dataFolder, "/home/guard/.local/share/qvdownload/");
        }
    }
}

// The shipped data of a moved or staged installation are found beside its
// binary; the configured folder is the fallback.
TEST(AppPaths, InstalledDataBesideTheExecutableFirst) {
    EXPECT_EQ(resolveAppPaths(environment("/stage/usr/bin", {"/stage/usr/share/qvdownload/"}, false)).installedData,
              "/stage/usr/share/qvdownload/");
    EXPECT_EQ(resolveAppPaths(environment("/stage/usr/bin", {}, false)).installedData, "/usr/share/qvdownload/");
}

TEST(AppPaths, OtherwiseTheXdgFolders) {
    PathEnvironment env = environment(false);
    AppPaths paths = resolveAppPaths(env);
    EXPECT_FALSE(paths.portable);
    EXPECT_EQ(paths.settingsFile, "/home/guard/.config/qvdownload/qvdownload.ini");
    EXPECT_EQ(paths.dataFolder, "/home/guard/.local/share/qvdownload/");

    env.configHome = "/cfg/";
    env.dataHome = "/data";
    paths = resolveAppPaths(env);
    EXPECT_EQ(paths.settingsFile, "/cfg/qvdownload/qvdownload.ini");
    EXPECT_EQ(paths.dataFolder, "/data/qvdownload/");

    env.configHome = "relative";  // not absolute: ignored, as XDG asks
    EXPECT_EQ(resolveAppPaths(env).settingsFile, "/home/guard/.config/qvdownload/qvdownload.ini");
}

TEST(AppPaths, ShippedFilesFromTheDataFolderFirst) {
    QTemporaryDir dir;
    AppPaths paths;
    paths.dataFolder = dir.path() + "/";
    paths.installedData = "/usr/share/qvdownload/";
    EXPECT_EQ(paths.shippedFile("downloader.vau"), "/usr/share/qvdownload/downloader.vau");
    QFile local(dir.filePath("downloader.vau"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();
    EXPECT_EQ(paths.shippedFile("downloader.vau"), dir.filePath("downloader.vau"));
}

}  // namespace
}  // namespace qvd
