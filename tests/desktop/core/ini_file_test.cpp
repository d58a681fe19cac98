#include "desktop/core/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qvd {
namespace {

const QString kSample = QStringLiteral(
    "; kept comment\n"
    "[General]\n"
    "  Name  =  \"quoted value\"  \n"
    "Single='x'\n"
    "Half=\"open\n"
    "Twice=\"\"a\"\"\n"
    "Empty=\n"
    "name=second of the same key\n"
    "Hex=0x1F\n"
    "HexAlone=0x\n"
    "Dollar=$ff\n"
    "DollarAlone=$\n"
    "Negative=-80\n"
    "Text=12abc\n"
    "Big=4294967296\n"
    "Bool=2\n"
    "[general]\n"
    "Other=from the second section\n");

TEST(IniFile, ReadsAsTheProfileFunctionsDo) {
    const IniFile ini(kSample);
    struct Case {
        const char* key;
        QString expected;
    };
    const Case cases[] = {
        {"NAME", QStringLiteral("quoted value")},  // names without case, blanks trimmed
        {"single", QStringLiteral("x")},
        {"Half", QStringLiteral("\"open")},    // one quote is no pair
        {"Twice", QStringLiteral("\"a\"")},    // only one pair dropped
        {"Empty", QString()},                  // present but empty: not the default
        {"Other", QStringLiteral("default")},  // a second section of that name is ignored
        {"Missing", QStringLiteral("default")},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.readString("GENERAL", c.key, "default"), c.expected) << c.key;
}

TEST(IniFile, ReadsIntegersByTheProfileRules) {
    const IniFile ini(kSample);
    struct Case {
        const char* key;
        qint32 expected;
    };
    const Case cases[] = {
        {"Hex", 31}, {"HexAlone", 7}, {"Dollar", 255}, {"DollarAlone", 7}, {"Negative", -80},
        {"Text", 7}, {"Big", 7},      {"Empty", 7},    {"Missing", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.readInteger("general", c.key, 7), c.expected) << c.key;
    EXPECT_TRUE(ini.readBool("general", "Bool", false));
    EXPECT_TRUE(ini.readBool("general", "Text", true));
    EXPECT_FALSE(ini.readBool("general", "Text", false));
}

TEST(IniFile, UpdatesInPlaceAndAddsAtTheEndOfTheSection) {
    IniFile ini(QStringLiteral("; note\n[A]\nx=1\n\n; about B\n[B]\nY=2\n[a]\nz=3\n"));
    ini.writeString("b", "y", "20");
    ini.writeInteger("A", "New", 5);
    ini.writeBool("C", "Flag", true);
    EXPECT_EQ(ini.text(), QStringLiteral("; note\n[A]\nx=1\nNew=5\n\n; about B\n[B]\nY=20\n[a]\nz=3\n[C]\nFlag=1\n"));
}

TEST(IniFile, SavesPrivatelyAndReplacesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    IniFile ini;
    ini.writeString("S", "Key", "value");
    ASSERT_TRUE(ini.save(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(QFile::encodeName(path).constData(), 0644);
    ini.writeString("S", "Key", "changed");
    ASSERT_TRUE(ini.save(path));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.readString("s", "key", {}), "changed");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

TEST(IniFile, AFailedSaveLeavesWhatWasThereAndNoDebris) {
    QTemporaryDir dir;
    // A folder in the file's place: the final rename fails.
    const QString path = dir.filePath("settings.ini");
    ASSERT_TRUE(QDir(dir.path()).mkpath("settings.ini/kept"));
    IniFile ini;
    ini.writeString("S", "Key", "value");
    EXPECT_FALSE(ini.save(path));
    EXPECT_TRUE(QFileInfo(path + "/kept").isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_FALSE(ini.save(dir.filePath("missing/settings.ini")));
}

}  // namespace
}  // namespace qvd
