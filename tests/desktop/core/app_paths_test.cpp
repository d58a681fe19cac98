#include "desktop/core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd {
namespace {

PathEnvironment environment(bool writable) {
    PathEnvironment env;
    env.executableFolder = "/opt/qvd/bin";
    env.home = "/home/guard";
    env.installedData = "/usr/share/qvdownload";
    env.writable = [writable](const QString& folder) {
        EXPECT_EQ(folder, "/opt/qvd/bin");
        return writable;
    };
    return env;
}

TEST(AppPaths, PortableWhenTheExecutableFolderIsWritable) {
    const AppPaths paths = resolveAppPaths(environment(true));
    EXPECT_TRUE(paths.portable);
    EXPECT_EQ(paths.settingsFile, "/opt/qvd/bin/qvdownload.ini");
    EXPECT_EQ(paths.dataFolder, "/opt/qvd/bin/");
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
