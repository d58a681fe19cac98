#include "desktop/core/settings.h"

#include "desktop/core/ini_file.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/program_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd {
namespace {

class FakeAdapter : public AdapterControl {
public:
    void setCom(const QByteArray& p) override { port = p; }
    QByteArray com() const override { return port; }
    void setModel(int m) override { model_ = m; }
    int model() const override { return model_; }
    QByteArray port = "unset";
    int model_ = 5;
};

class SettingsTest : public ::testing::Test {
protected:
    SettingsContext context() {
        SettingsContext c;
        c.path = dir.filePath("qvdownload.ini");
        c.programFolder = "/srv/patrol/";
        c.locale = QLocale(QLocale::German, QLocale::Germany);
        c.translate = [](const QString& language, const QString& english) { return language + u':' + english; };
        c.adapter = &adapter;
        return c;
    }
    void writeFile(const QString& text) {
        QFile file(dir.filePath("qvdownload.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QString readFile() {
        QFile file(dir.filePath("qvdownload.ini"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir;
    FakeAdapter adapter;
};

TEST(Language, FromTheLocale) {
    struct Case {
        QLocale::Language language;
        const char* code;
    };
    const Case cases[] = {{QLocale::Czech, "CSY"},     {QLocale::Slovak, "SKY"},  {QLocale::Greek, "GRE"},
                          {QLocale::Ukrainian, "UKR"}, {QLocale::Spanish, "SPA"}, {QLocale::Japanese, "ENG"},
                          {QLocale::C, "ENG"}};
    for (const Case& c : cases) EXPECT_EQ(languageForLocale(QLocale(c.language)), c.code) << c.code;
}

TEST_F(SettingsTest, DefaultsWithoutAFile) {
    const Settings s = LoadSettings(context());
    EXPECT_EQ(s.language, "GER");
    EXPECT_EQ(adapter.port, "COM5");
    EXPECT_EQ(adapter.model_, 7);
    EXPECT_EQ(s.deletePolicy, DataDeletePolicy::Ask);
    EXPECT_EQ(s.dateFormat, "dddd dd. mmmmm yyyy");
    EXPECT_EQ(s.timeFormat, "hh\":\"mm\":\"ss");
    EXPECT_EQ(s.formats[1], "  P D C I J");
    EXPECT_EQ(s.syntaxColors[21], 255);
    EXPECT_EQ(s.syntaxColors[22], 0);
    EXPECT_EQ(s.daylight[14].start, "29.03");
    EXPECT_EQ(s.dbRoot, "/srv/patrol/");
    EXPECT_EQ(s.duveraFolder, "/srv/patrol/Duvera/");
    const rDownloaderEmail& e = s.ini.DownloaderEmail;
    EXPECT_FALSE(e.SendEmail);
    EXPECT_TRUE(e.Recipients.isEmpty());
    EXPECT_EQ(e.Subject, "GER:Downloaded data");
    EXPECT_EQ(e.Body, "GER:Downloaded data are in attachement.");
    EXPECT_EQ(e.Port, 25);
    EXPECT_EQ(e.UserName, " ");
    EXPECT_TRUE(e.Password.isEmpty());
}

// The settings the edge cases start from, with lines this program does not
// know about.
const char* const kHandEdited =
    "; edited by hand\n"
    "[Adapter]\n"
    "Typ=2\n"
    "Port=/dev/ttyUSB0\n"
    "[DATA]\n"
    "Delete=yes\n"
    "[FORMAT]\n"
    "Datum=\"d.m.yyyy\"\n"
    "TR=\"P C\n"
    "ST=\n"
    "KBC=\"K\"\n"
    "[DAYLIGHT]\n"
    "Start09=01.04\n"
    "Start12=02.04\n"
    "[DOWNLOADER_EMAIL]\n"
    "Recipients=a@x.cz;;b@y.cz;\n"
    "UserName=ab\n"
    "Password=\xC2\x91\xC2\x8D\xC2\x90\xC2\xBC\xC2\xB1\xC2\x8D\n"
    "Unknown=kept\n"
    "[DB]\n"
    "PROVIDER=Other\n";

TEST_F(SettingsTest, EdgeCasesReadAndWrittenBack) {
    writeFile(QString::fromUtf8(kHandEdited));
    adapter.model_ = 3;
    Settings s = LoadSettings(context());
    EXPECT_EQ(adapter.model_, 3);  // Typ 2 leaves the library's model
    EXPECT_EQ(adapter.port, "/dev/ttyUSB0");
    EXPECT_EQ(s.deletePolicy, DataDeletePolicy::Ask);
    EXPECT_EQ(s.dateFormat, "d.m.yyyy");
    EXPECT_EQ(s.formats[2], "P C");        // TR: the lone leading quote goes
    EXPECT_EQ(s.formats[0], "P D C I J");  // ST: empty takes the default
    EXPECT_EQ(s.kbcFormat, "K");
    EXPECT_EQ(s.daylight[8].start, "01.04");
    EXPECT_EQ(s.ini.DownloaderEmail.Recipients, (QStringList{"a@x.cz", "b@y.cz"}));
    EXPECT_EQ(s.ini.DownloaderEmail.Password, "xyz");

    s.daylight[8].start = "03.04";
    s.daylight[11].start = "09.09";  // never written
    adapter.model_ = 4;
    ASSERT_TRUE(SaveSettings(context(), s));
    const IniFile saved(readFile());
    EXPECT_EQ(saved.readInteger("Adapter", "Typ", 0), 7);
    EXPECT_EQ(saved.readString("DATA", "Delete", {}), "ASK");
    EXPECT_EQ(saved.readString("DOWNLOADER_EMAIL", "Recipients", {}), "a@x.cz;b@y.cz");
    EXPECT_EQ(saved.readString("DOWNLOADER_EMAIL", "Unknown", {}), "kept");
    EXPECT_EQ(saved.readString("DAYLIGHT", "Start09", {}), "03.04");
    EXPECT_EQ(saved.readString("DAYLIGHT", "Start12", {}), "02.04");
    EXPECT_EQ(saved.readString("FORMAT", "KBC", {}), "K");
    EXPECT_EQ(saved.readString("DB", "SQLProvider", {}), "Other");
    EXPECT_TRUE(readFile().startsWith("; edited by hand\n[Adapter]\nTyp=7\nPort=/dev/ttyUSB0\n"));
    EXPECT_TRUE(readFile().contains("TR=\"P C\"\n"));

    const Settings again = LoadSettings(context());
    EXPECT_EQ(again.ini.DownloaderEmail.Password, "xyz");
    EXPECT_EQ(again.ini.DownloaderEmail.UserName, "ab");
}

TEST_F(SettingsTest, CreatesTheSettingsFolder) {
    SettingsContext c = context();
    c.path = dir.filePath("config/qvdownload/qvdownload.ini");
    Settings s = LoadSettings(c);
    ASSERT_TRUE(SaveSettings(c, s));
    EXPECT_TRUE(QFile::exists(c.path));
}

// An installed program starts with neither folder there: both are made, so
// that downloads and the window layout can be saved.
TEST_F(SettingsTest, TheProgramMakesItsFolders) {
    MTCommunication communication;
    AppPaths paths;
    paths.dataFolder = dir.filePath("data/qvdownload/");
    paths.settingsFile = dir.filePath("config/qvdownload/qvdownload.ini");
    ProgramSettings program(communication, paths, paths.settingsFile);
    EXPECT_TRUE(QFileInfo(paths.dataFolder).isDir());
}

TEST_F(SettingsTest, NoDateFormatLeavesTheFormatsUnwritten) {
    writeFile("[FORMAT]\nDatum=\nCas=\"x\"\n");
    Settings s = LoadSettings(context());
    s.timeFormat = "changed";
    ASSERT_TRUE(SaveSettings(context(), s));
    EXPECT_TRUE(readFile().startsWith("[FORMAT]\nDatum=\nCas=\"x\"\n[MSSQL]\n"));
}

TEST_F(SettingsTest, WritesEveryKeyInOrderAtExitPrivately) {
    Settings s = LoadSettings(context());
    ASSERT_TRUE(SaveSettings(context(), s));
    QString expected = QStringLiteral(
        "[MSSQL]\n"
        "Server=MSSQL\n"
        "Login=sa\n"
        "Password=\n"
        "Database=\n"
        "LoginPrompt=1\n"
        "[REPORT]\n"
        "ShowFullList=1\n"
        "ShowMissingPoints=1\n"
        "ShowAdditionalPoints=1\n"
        "Statistics=0\n"
        "DUVERA=0\n"
        "DUVERAFolder=/srv/patrol/Duvera/\n"
        "SUMMARY_PREFIX=0\n"
        "DIFFERENCE=0\n"
        "LOGO=\n"
        "[DB]\n"
        "DPointEnabled=0\n"
        "SQLProvider=SQL Server\n"
        "CopyDBFileOnEnd=0\n"
        "Root=/srv/patrol/\n"
        "[DOWNLOADER_EMAIL]\n"
        "SendEmail=0\n"
        "From=DE Vadiradezi 2007\n"
        "Recipients=\n"
        "LastRecipient=0\n"
        "Subject=GER:Downloaded data\n"
        "Body=GER:Downloaded data are in attachement.\n"
        "AskName=1\n"
        "SMTP=\n"
        "Port=25\n"
        "SMTPLogin=0\n"
        "UserName= \n"
        "Password=\n"
        "[Business]\n"
        "NewLook=1\n"
        "[FORMAT]\n"
        "Datum=\"dddd dd. mmmmm yyyy\"\n"
        "Cas=\"hh\":\"mm\":\"ss\"\n"
        "ST=\"P D C I J\"\n"
        "KB=\"  P D C I J\"\n"
        "TR=\"P J C D\"\n"
        "NacteniPC=\"P D C\"\n"
        "NacteniSN=\"P D C\"\n"
        "ProSN=\"P I J\"\n"
        "TRBezST=\"P (D C)\"\n"
        "UkonceniTR=\"P (D C)\"\n"
        "VypisKB=\"P J (I) D C\"\n"
        "VypisOB=\"J (P) C\"\n"
        "VypisHR=\"D: J (P) C\"\n"
        "[Adapter]\n"
        "Port=COM5\n"
        "Typ=7\n"
        "[VIEW_COLORS]\n"
        "0=16777215\n"
        "1=16711680\n"
        "2=0\n"
        "3=16777215\n"
        "4=12632256\n"
        "[SYNTAX_COLORS]\n"
        "0=8388608\n"
        "1=32768\n"
        "2=255\n"
        "3=32768\n"
        "4=8388608\n"
        "5=8388736\n"
        "6=16711935\n"
        "7=128\n"
        "8=255\n"
        "9=32768\n"
        "10=8388736\n"
        "11=255\n"
        "12=255\n"
        "13=255\n"
        "14=255\n"
        "15=255\n"
        "16=255\n"
        "17=255\n"
        "18=16711935\n"
        "19=8388736\n"
        "20=255\n"
        "21=255\n");
    for (int key = 22; key <= 50; ++key) expected += QStringLiteral("%1=0\n").arg(key);
    expected += QStringLiteral(
        "[GENERAL]\n"
        "Language=GER\n"
        "RunTwiceAllowed=0\n"
        "WeekStart=2\n"
        "[DATA]\n"
        "Delete=ASK\n"
        "[CHIP]\n"
        "Copy=0\n"
        "[Notation]\n"
        "RouteDifPercentage=90\n"
        "RouteDifMin=2\n"
        "[DOWNLOAD_SCORE]\n"
        "ScoreStraight=90\n"
        "ScoreStraightTime=50\n"
        "ScoreBackwards=70\n"
        "ScoreBackwardsTime=50\n"
        "ScoreMissing=-80\n"
        "ScoreOver=-40\n"
        "ScoreAllowedBackwards=-2\n"
        "ScoreAllowedRandom=-5\n"
        "[DAYLIGHT]\n"
        "Use=0\n"
        "Start01=25.03\n"
        "End01=28.10\n"
        "Start02=31.03\n"
        "End02=27.10\n"
        "Start03=30.03\n"
        "End03=26.10\n"
        "Start04=28.03\n"
        "End04=31.10\n"
        "Start05=27.03\n"
        "End05=30.10\n"
        "Start06=26.03\n"
        "End06=29.10\n"
        "Start07=25.03\n"
        "End07=28.10\n"
        "Start08=30.03\n"
        "End08=26.10\n"
        "Start09=29.03\n"
        "End09=25.10\n"
        "[MENU]\n"
        "ShowLabel=1\n"
        "PanelData=1\n"
        "PanelChip=1\n"
        "PanelReport=1\n"
        "PanelApplication=1\n"
        "[VIEW]\n"
        "Dock=1\n"
        "DefaultFontSize=10\n"
        "FontName=Courier New\n"
        "[COLOR]\n"
        "Scheme=0\n"
        "[MODE]\n"
        "SINGLEMODE=0\n"
        "PATHCSV=c:\\temp\n"
        "DELMINI=1\n");
    EXPECT_EQ(readFile(), expected);
    EXPECT_EQ(QFile::permissions(dir.filePath("qvdownload.ini")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

}  // namespace
}  // namespace qvd
