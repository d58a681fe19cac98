#include "desktop/core/translation_table.h"

#include "desktop/core/settings.h"

#include "tests/desktop/workbook_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace qvd {
namespace {

// Collects the warnings of the translation's logging category.
class WarningLog {
public:
    WarningLog() : previous_(qInstallMessageHandler(&WarningLog::handle)) { current_ = this; }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && current_ && QLatin1String(context.category) == QLatin1String("qvd.translation"))
            current_->lines.append(text);
    }
    static inline WarningLog* current_ = nullptr;
    QtMessageHandler previous_;
};

class TranslationTest : public ::testing::Test {
protected:
    QString workbook(const QJsonArray& rows) {
        QString error;
        const QString path = writeWorkbook(dir.path(), rows, error);
        EXPECT_FALSE(path.isEmpty()) << error.toStdString();
        return path;
    }

    // A row whose cell in column c is "<key>@<column letter>".
    static QJsonArray fullRow(const QString& key) {
        QJsonArray row{key};
        for (int c = 1; c < kTranslationFields; ++c) {
            const QString column = c < 26 ? QString(QChar(u'A' + c)) : QStringLiteral("A") + QChar(u'A' + c - 26);
            row.append(key + u'@' + column);
        }
        return row;
    }

    QTemporaryDir dir;
};

TEST_F(TranslationTest, EveryLanguageReadsItsOwnColumn) {
    const QString path = workbook(QJsonArray() << fullRow("Chip download"));
    struct Case {
        const char* code;
        const char* text;
    };
    const Case cases[] = {{"ENG", "Chip download@B"}, {"CSY", "Chip download@C"},     {"ENG_POST", "Chip download@H"},
                          {"GRE", "Chip download@K"}, {"ENG_BUS", "Chip download@L"}, {"DUT", "Chip download@Q"},
                          {"ARA", "Chip download@S"}, {"ISR", "Chip download@U"}};
    for (const Case& c : cases) {
        const MTTranslate translate(path, c.code);
        EXPECT_EQ(translate.Translate("Chip download"), c.text) << c.code;
        EXPECT_EQ(translate.Language(), languageColumn(c.code));
    }
    QStringList codes;
    for (const LanguageEntry& entry : languages()) codes << entry.code;
    EXPECT_EQ(codes.join(u' '),
              "ENG CSY SKY POR FRA GER ENG_POST RUS UKR GRE ENG_BUS POL ITA SPA ENG_UTIL DUT MLY ARA TUR ISR");
    for (const LanguageEntry& entry : languages()) EXPECT_EQ(entry.column, 2 + int(codes.indexOf(entry.code)));
}

// A language's texts are kept in the user's cache folder: the next run takes
// them from there, until the workbook changes; a damaged cache is read from
// the workbook again.
TEST_F(TranslationTest, ALanguageLoadedOnceIsTakenFromTheCacheUntilTheWorkbookChanges) {
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    const QString path = workbook(QJsonArray() << fullRow("Chip download"));
    const QString cache = translationCacheFile(path, "CSY");
    ASSERT_TRUE(cache.startsWith(dir.filePath("cache/qvdownload/"))) << cache.toStdString();
    EXPECT_EQ(MTTranslate(path, "CSY").Translate("Chip download"), "Chip download@C");
    ASSERT_TRUE(QFile::exists(cache));

    // What the cache holds is what the next run shows.
    const auto replaceInCache = [&cache](const QByteArray& text, const QByteArray& by) {
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes.contains(text));
        bytes.replace(text, by);
        file.seek(0);
        file.write(bytes);
    };
    replaceInCache("download@C", "download@X");
    EXPECT_EQ(MTTranslate(path, "CSY").Translate("Chip download"), "Chip download@X");
    EXPECT_EQ(MTTranslate(path, "GER").Translate("Chip download"), "Chip download@G");

    // A cache whose counts no longer fit its bytes is read anew.
    replaceInCache("download@X", "download@XY");
    EXPECT_EQ(MTTranslate(path, "CSY").Translate("Chip download"), "Chip download@C");

    // A changed workbook is read anew.
    replaceInCache("download@C", "download@X");
    workbook(QJsonArray() << fullRow("Chip download") << fullRow("Settings"));
    const MTTranslate changed(path, "CSY");
    EXPECT_EQ(changed.Translate("Chip download"), "Chip download@C");
    EXPECT_EQ(changed.Translate("Settings"), "Settings@C");
    qputenv("XDG_CACHE_HOME", previous);
}

TEST_F(TranslationTest, UnknownCodeFallsBackToEnglishAndIsLogged) {
    const QString path = workbook(QJsonArray() << fullRow("Exit"));
    WarningLog log;
    const MTTranslate translate(path, "KLINGON");
    EXPECT_EQ(translate.languageCode(), "ENG");
    EXPECT_EQ(translate.Translate("Exit"), "Exit@B");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains("Unknown language")) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains("KLINGON")) << log.lines[0].toStdString();
}

TEST_F(TranslationTest, KeysMatchExactlyAndTheFirstRowWins) {
    const QString path = workbook(QJsonArray{
        QJsonArray{"Key", "English", "Czech"},  // a header row is an entry like any other
        QJsonArray{"OK", "OK", "Dobře"},
        QJsonArray{"OK", "OK", "Druhý"},
        QJsonArray{"Close ", "Close", "Zavřít s mezerou"},
    });
    const MTTranslate translate(path, "CSY");
    struct Case {
        const char* develop;
        const char* output;
    };
    const Case cases[] = {{"OK", "Dobře"},
                          {"OK ", "OK "},
                          {"ok", "ok"},
                          {"Close", "Close"},
                          {"Close ", "Zavřít s mezerou"},
                          {"Key", "Czech"},
                          {"Absent text", "Absent text"}};
    for (const Case& c : cases) {
        QString output = "untouched";
        translate.Translate(QString::fromUtf8(c.develop), "btnOK", output);
        EXPECT_EQ(output, QString::fromUtf8(c.output)) << c.develop;
    }
}

TEST_F(TranslationTest, BlankTextsAndBlankCells) {
    const QString path = workbook(QJsonArray{
        QJsonArray{"Exit", QJsonValue(), QJsonValue()},   // absent translations
        QJsonArray{"Help", "Help", ""},                   // an empty text
        QJsonArray{"Settings", "Settings", "Nastavení"},  // row shorter than 29 columns
        QJsonArray{"Count", 42, 2.5},                     // numbers show as the sheet shows them
    });
    const MTTranslate translate(path, "CSY");
    for (const char* blank : {"", "   ", " \t\r\n "}) {
        QString output = "untouched";
        translate.Translate(QString::fromLatin1(blank), QString(), output);
        EXPECT_EQ(output, "untouched") << '"' << blank << '"';
    }
    QString output = "untouched";
    translate.Translate("Exit", QString(), output);
    EXPECT_EQ(output, "");  // found: no fall-back to the key
    EXPECT_EQ(translate.Translate("Help"), "");
    EXPECT_EQ(translate.Translate("Settings"), "Nastavení");
    EXPECT_EQ(translate.Translate("Count"), "2.5");
    EXPECT_EQ(MTTranslate(path, "ENG").Translate("Count"), "42");
}

TEST_F(TranslationTest, MissingOrUnreadableWorkbookKeepsEnglishWithOneWarning) {
    QFile notXls(dir.filePath("text.xls"));
    ASSERT_TRUE(notXls.open(QIODevice::WriteOnly));
    notXls.write("English\tCzech\nOK\tDobře\n");
    notXls.close();
    for (const QString& path : {dir.filePath("absent.xls"), notXls.fileName(), dir.path()}) {
        WarningLog log;
        const MTTranslate translate(path, "CSY");
        EXPECT_EQ(translate.Translate("OK"), "OK") << path.toStdString();
        EXPECT_EQ(translate.builtIn("Cancel"), "Cancel");
        EXPECT_EQ(translate.languageCode(), "CSY");
        EXPECT_EQ(log.lines.size(), 1) << path.toStdString();
    }
}

TEST_F(TranslationTest, BuiltInTextsKeepTheLanguageOfTheStart) {
    const QString path = workbook(QJsonArray{
        QJsonArray{"Cancel", "Cancel", "Storno"},
        QJsonArray{"Attach chip to the adapter", "Attach chip to the adapter", "Přiložte čip k adaptéru"},
    });
    MTTranslate translate(path, "CSY");
    translate.SetLanguage("ENG");
    EXPECT_EQ(translate.builtIn("Cancel"), "Storno");
    EXPECT_EQ(translate.builtIn("Attach chip to the adapter"), "Přiložte čip k adaptéru");
    EXPECT_EQ(translate.builtIn("Retry"), "Retry");  // built in, absent from the workbook
    EXPECT_EQ(translate.Translate("Cancel"), "Cancel");
}

TEST_F(TranslationTest, TheGlobalHelperUsesTheProgramsInstance) {
    const QString path = workbook(QJsonArray() << QJsonArray{"Exit", "Exit", "Konec"});
    EXPECT_EQ(translateText("Exit"), "Exit");
    const MTTranslate translate(path, "CSY");
    setGlobalTranslation(&translate);
    EXPECT_EQ(translateText("Exit"), "Konec");
    setGlobalTranslation(nullptr);
}

class NoAdapter : public AdapterControl {
public:
    void setCom(const QByteArray&) override {}
    QByteArray com() const override { return "COM5"; }
    void setModel(int) override {}
    int model() const override { return 7; }
};

TEST_F(TranslationTest, TheSettingsCreateTheProgramsTranslationInTheirLanguage) {
    const QString path = workbook(QJsonArray() << QJsonArray{"Downloaded data", "Downloaded data", "Stažená data"}
                                               << QJsonArray{"OK", "OK", "Dobře"});
    QFile ini(dir.filePath("qvdownload.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[GENERAL]\nLanguage=CSY\n");
    ini.close();
    NoAdapter adapter;
    ProgramTranslation program(path);
    SettingsContext context;
    context.path = ini.fileName();
    context.locale = QLocale(QLocale::German);
    context.translate = [&](const QString& code, const QString& english) { return program(code, english); };
    context.adapter = &adapter;

    const Settings settings = LoadSettings(context);
    EXPECT_EQ(settings.ini.DownloaderEmail.Subject, "Stažená data");
    ASSERT_NE(globalTranslation(), nullptr);
    EXPECT_EQ(globalTranslation()->languageCode(), "CSY");
    EXPECT_EQ(globalTranslation()->builtIn("OK"), "Dobře");
    EXPECT_EQ(&program.forLanguage("CSY"), globalTranslation());  // one instance
}

// The workbook the program ships, as the build wrote it.
TEST(ShippedWorkbook, HoldsEveryBuiltInTextAndMenuNameInEveryLanguage) {
    TranslationTable table;
    ASSERT_TRUE(table.load(QVD_SHIPPED_WORKBOOK));
    QStringList keys;
    for (const char* key : MTTranslate::builtInKeys()) keys << key;
    for (const LanguageEntry& entry : languages()) keys << entry.menuName;
    keys << "Program will be now restarted."
         << "Language"
         // Data › Rounds, its window and its picture.
         << "Rounds" << "Reader events" << "Touch" << "Double touch" << "Reader event"
         << "No touch for over %1 min" << "Touches without a valid time (not drawn): %1" << "No events to draw."
         << "Checkpoints: %1" << "Downloaded: %1" << "Open raw file…" << "Raw download files"
         << "Gap over (minutes):" << "Save PNG…" << "Save PDF…" << "Last download"
         << "No download yet: open a raw file (.qvd)." << "The file could not be decoded (status %1):"
         // The causes of a failed session start.
         << "Permission denied — add the user to the group dialout"
         << "the USB adapter is not accessible — install the udev rule"
         << "the device is busy — another program holds it"
         << "no such device"
         // The adapter setup's choice of a USB adapter.
         << "USB adapter"
         << "Any USB adapter";
    for (const QString& key : keys) {
        const QStringList* record = table.find(key);
        ASSERT_NE(record, nullptr) << key.toStdString();
        for (const LanguageEntry& entry : languages())
            EXPECT_FALSE(record->at(entry.column - 1).trimmed().isEmpty()) << key.toStdString() << ' ' << entry.code;
    }
}

// A damaged workbook never takes the program down: each of these copies of
// the shipped one, with bytes changed at random (seeded), either loads or
// leaves every text in English.
TEST(ShippedWorkbook, DamagedCopiesNeverCrashTheProgram) {
    QFile shipped(QVD_SHIPPED_WORKBOOK);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray original = shipped.readAll();
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.xls");
    std::mt19937 random(20261214);
    int loaded = 0;
    constexpr int kCopies = 300;
    for (int copy = 0; copy < kCopies; ++copy) {
        QByteArray damaged = original;
        const int changes = 1 + int(random() % 16);
        for (int i = 0; i < changes; ++i) {
            const qsizetype at = qsizetype(random() % quint32(damaged.size()));
            damaged[at] = char(random() & 0xFF);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        TranslationTable table;
        if (table.load(path)) ++loaded;
    }
    // Most damage falls on cells' texts, which still load.
    EXPECT_GT(loaded, 0);
}

TEST(ShippedWorkbook, KnownTranslations) {
    struct Case {
        const char* code;
        const char* english;
        const char* text;
    };
    const Case cases[] = {{"CSY", "Chip download", "Stažení čipu"},
                          {"GER", "Rounds", "Rundgänge"},
                          {"GER", "Cancel", "Abbrechen"},
                          {"FRA", "Attach chip to the adapter", "Posez la puce sur l'adaptateur"},
                          {"RUS", "Settings", "Настройки"},
                          {"ISR", "Yes", "כן"},
                          {"ARA", "Exit", "خروج"},
                          {"ENG_BUS", "Exit", "Exit"},
                          {"POL", "Israel", "Hebrajski"},
                          {"GER", "Any USB adapter", "Beliebiger USB-Adapter"}};
    for (const Case& c : cases) {
        const MTTranslate translate(QVD_SHIPPED_WORKBOOK, c.code);
        EXPECT_EQ(translate.Translate(QString::fromUtf8(c.english)), QString::fromUtf8(c.text)) << c.code;
    }
}

}  // namespace
}  // namespace qvd
