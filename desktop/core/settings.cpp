#include "desktop/core/settings.h"

#include "desktop/core/ini_file.h"
#include "desktop/core/short_string.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace qvd {

Q_LOGGING_CATEGORY(lcSettings, "qvd.settings")

namespace {

template <typename T>
struct Key {
    const char* name;
    T fallback;
};

const Key<const char*> kFormatKeys[kCarriedFormats] = {
    {"ST", "P D C I J"},        {"KB", "  P D C I J"},  {"TR", "P J C D"},        {"NacteniPC", "P D C"},
    {"NacteniSN", "P D C"},     {"ProSN", "P I J"},     {"TRBezST", "P (D C)"},   {"UkonceniTR", "P (D C)"},
    {"VypisKB", "P J (I) D C"}, {"VypisOB", "J (P) C"}, {"VypisHR", "D: J (P) C"}};
const Key<qint32> kNotation[kNotationKeys] = {{"RouteDifPercentage", 90}, {"RouteDifMin", 2}};
const Key<qint32> kScores[kScoreKeys] = {
    {"ScoreStraight", 90}, {"ScoreStraightTime", 50}, {"ScoreBackwards", 70},        {"ScoreBackwardsTime", 50},
    {"ScoreMissing", -80}, {"ScoreOver", -40},        {"ScoreAllowedBackwards", -2}, {"ScoreAllowedRandom", -5}};
const char* const kMenuNames[kMenuKeys] = {"ShowLabel", "PanelData", "PanelChip", "PanelReport", "PanelApplication"};
constexpr std::array<qint32, kViewColors> kViewColorDefaults = {16777215, 16711680, 0, 16777215, 12632256};
const char* const kDeleteNames[] = {"ASK", "YES", "NO"};
const char* const kDefaultDateFormat = "dddd dd. mmmmm yyyy";
const char* const kDefaultTimeFormat = "hh\":\"mm\":\"ss";

std::array<qint32, kSyntaxColors> syntaxColorDefaults() {
    std::array<qint32, kSyntaxColors> colors{};  // 22 ... 50 stay 0
    const qint32 named[] = {8388608, 32768, 255, 32768, 8388608, 8388736, 16711935, 128,      255,     32768, 8388736,
                            255,     255,   255, 255,   255,     255,     255,      16711935, 8388736, 255,   255};
    std::copy(std::begin(named), std::end(named), colors.begin());
    return colors;
}

QString keyNumber(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// FORMAT values lose a leading and then a trailing double quote.
QString stripFormatQuotes(QString value) {
    if (value.startsWith(u'"')) value.remove(0, 1);
    if (value.endsWith(u'"')) value.chop(1);
    return value;
}

bool validModel(int model) { return model == 1 || model == 3 || model == 5 || model == 7; }

const QString kGeneral = QStringLiteral("GENERAL");
const QString kFormat = QStringLiteral("FORMAT");
const QString kAdapter = QStringLiteral("Adapter");
const QString kDaylight = QStringLiteral("DAYLIGHT");
const QString kReport = QStringLiteral("REPORT");
const QString kMode = QStringLiteral("MODE");
const QString kView = QStringLiteral("VIEW");

void readFormats(const IniFile& ini, Settings& s) {
    const auto read = [&](const char* key, const char* fallback) {
        return stripFormatQuotes(ini.readString(kFormat, QLatin1String(key), QLatin1String(fallback)));
    };
    const auto readCarried = [&](const char* key, const char* fallback) {
        const QString value = read(key, fallback);
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    s.dateFormat = read("Datum", kDefaultDateFormat);
    s.timeFormat = read("Cas", kDefaultTimeFormat);
    for (int i = 0; i < kCarriedFormats; ++i) s.formats[i] = readCarried(kFormatKeys[i].name, kFormatKeys[i].fallback);
    s.kbcFormat = readCarried("KBC", "  P D C I J (S)");
    s.antiVandalFormat = readCarried("VypisAntiVandal", "P J I");
}

void readColors(const IniFile& ini, Settings& s) {
    for (int i = 0; i < kViewColors; ++i)
        s.viewColors[i] = ini.readInteger(QStringLiteral("VIEW_COLORS"), QString::number(i), kViewColorDefaults[i]);
    for (int i = 0; i < kSyntaxColors; ++i) {
        const qint32 value = ini.readInteger(QStringLiteral("SYNTAX_COLORS"), QString::number(i), s.syntaxColors[i]);
        if (value != 0) s.syntaxColors[i] = value;
    }
}

void readAdapter(const IniFile& ini, const SettingsContext& context, Settings& s) {
    s.usbIds = ini.readString(kAdapter, QStringLiteral("UsbIds"), QString());
    const QString port = ini.readString(kAdapter, QStringLiteral("Port"), QStringLiteral("COM5"));
    context.adapter->setCom(shortStringBytes(port));
    const qint32 model = ini.readInteger(kAdapter, QStringLiteral("Typ"), 7);
    if (validModel(model)) context.adapter->setModel(model);
}

void readRest(const IniFile& ini, const SettingsContext& context, Settings& s) {
    const QString policy = ini.readString(QStringLiteral("DATA"), QStringLiteral("Delete"), QStringLiteral("ASK"));
    s.deletePolicy = DataDeletePolicy::Ask;
    for (quint8 i = 0; i < 3; ++i)
        if (policy == QLatin1String(kDeleteNames[i])) s.deletePolicy = DataDeletePolicy(i);
    s.copyChip = ini.readBool(QStringLiteral("CHIP"), QStringLiteral("Copy"), false);
    s.dbRoot = ini.readString(QStringLiteral("DB"), QStringLiteral("Root"), context.programFolder);
    for (int i = 0; i < kNotationKeys; ++i)
        s.notation[i] =
            ini.readInteger(QStringLiteral("Notation"), QLatin1String(kNotation[i].name), kNotation[i].fallback);
    for (int i = 0; i < kScoreKeys; ++i)
        s.downloadScore[i] =
            ini.readInteger(QStringLiteral("DOWNLOAD_SCORE"), QLatin1String(kScores[i].name), kScores[i].fallback);
    s.daylightUse = ini.readInteger(kDaylight, QStringLiteral("Use"), 0);
    for (int i = 0; i < kDaylightYears; ++i) {
        s.daylight[i].start =
            ini.readString(kDaylight, QStringLiteral("Start") + keyNumber(i + 1), defaultDaylightTable()[i].start);
        s.daylight[i].end =
            ini.readString(kDaylight, QStringLiteral("End") + keyNumber(i + 1), defaultDaylightTable()[i].end);
    }
    s.runTwiceAllowed = ini.readBool(kGeneral, QStringLiteral("RunTwiceAllowed"), false);
    for (int i = 0; i < kMenuKeys; ++i)
        s.menu[i] = ini.readBool(QStringLiteral("MENU"), QLatin1String(kMenuNames[i]), true);
    s.viewDock = ini.readBool(kView, QStringLiteral("Dock"), true);
    s.defaultFontSize = quint8(ini.readInteger(kView, QStringLiteral("DefaultFontSize"), 10));
    s.fontName = ini.readString(kView, QStringLiteral("FontName"), QStringLiteral("Courier New"));
    s.colorScheme = ini.readInteger(QStringLiteral("COLOR"), QStringLiteral("Scheme"), 0);
    s.weekStart = quint8(ini.readInteger(kGeneral, QStringLiteral("WeekStart"), 2));
    s.duvera = ini.readString(kReport, QStringLiteral("DUVERA"), QStringLiteral("0")) == u"1";
    s.duveraFolder =
        ini.readString(kReport, QStringLiteral("DUVERAFolder"), context.programFolder + QStringLiteral("Duvera/"));
    s.summaryPrefix = ini.readInteger(kReport, QStringLiteral("SUMMARY_PREFIX"), 0);
    s.difference = ini.readInteger(kReport, QStringLiteral("DIFFERENCE"), 0);
    s.logo = ini.readString(kReport, QStringLiteral("LOGO"), QString());
    s.singleMode = ini.readBool(kMode, QStringLiteral("SINGLEMODE"), false);
    s.pathCsv = ini.readString(kMode, QStringLiteral("PATHCSV"), QStringLiteral("c:\\temp"));
    s.delMini = ini.readBool(kMode, QStringLiteral("DELMINI"), true);
}

void writeFormats(IniFile& ini, const Settings& s) {
    const auto write = [&](const QString& key, const QString& value) {
        ini.writeString(kFormat, key, u'"' + value + u'"');
    };
    write(QStringLiteral("Datum"), s.dateFormat);
    write(QStringLiteral("Cas"), s.timeFormat);
    for (int i = 0; i < kCarriedFormats; ++i) write(QLatin1String(kFormatKeys[i].name), s.formats[i]);
}

void writeRest(IniFile& ini, const Settings& s) {
    for (int i = 0; i < kViewColors; ++i)
        ini.writeInteger(QStringLiteral("VIEW_COLORS"), QString::number(i), s.viewColors[i]);
    for (int i = 0; i < kSyntaxColors; ++i)
        ini.writeInteger(QStringLiteral("SYNTAX_COLORS"), QString::number(i), s.syntaxColors[i]);
    ini.writeString(QStringLiteral("DB"), QStringLiteral("Root"), s.dbRoot);
    ini.writeString(kGeneral, QStringLiteral("Language"), s.language);
    ini.writeString(QStringLiteral("DATA"), QStringLiteral("Delete"), QLatin1String(kDeleteNames[int(s.deletePolicy)]));
    ini.writeBool(QStringLiteral("CHIP"), QStringLiteral("Copy"), s.copyChip);
    for (int i = 0; i < kNotationKeys; ++i)
        ini.writeInteger(QStringLiteral("Notation"), QLatin1String(kNotation[i].name), s.notation[i]);
    for (int i = 0; i < kScoreKeys; ++i)
        ini.writeInteger(QStringLiteral("DOWNLOAD_SCORE"), QLatin1String(kScores[i].name), s.downloadScore[i]);
    ini.writeInteger(kDaylight, QStringLiteral("Use"), s.daylightUse);
    ini.writeBool(kGeneral, QStringLiteral("RunTwiceAllowed"), s.runTwiceAllowed);
    for (int i = 0; i < kDaylightYearsWritten; ++i) {
        ini.writeString(kDaylight, QStringLiteral("Start") + keyNumber(i + 1), s.daylight[i].start);
        ini.writeString(kDaylight, QStringLiteral("End") + keyNumber(i + 1), s.daylight[i].end);
    }
    for (int i = 0; i < kMenuKeys; ++i) ini.writeBool(QStringLiteral("MENU"), QLatin1String(kMenuNames[i]), s.menu[i]);
    ini.writeBool(kView, QStringLiteral("Dock"), s.viewDock);
    ini.writeInteger(kView, QStringLiteral("DefaultFontSize"), s.defaultFontSize);
    ini.writeString(kView, QStringLiteral("FontName"), s.fontName);
    ini.writeInteger(QStringLiteral("COLOR"), QStringLiteral("Scheme"), s.colorScheme);
    ini.writeInteger(kGeneral, QStringLiteral("WeekStart"), s.weekStart);
    ini.writeString(kReport, QStringLiteral("DUVERA"), s.duvera ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(kReport, QStringLiteral("DUVERAFolder"), s.duveraFolder);
    ini.writeInteger(kReport, QStringLiteral("SUMMARY_PREFIX"), s.summaryPrefix);
    ini.writeInteger(kReport, QStringLiteral("DIFFERENCE"), s.difference);
    ini.writeString(kReport, QStringLiteral("LOGO"), s.logo);
    ini.writeBool(kMode, QStringLiteral("SINGLEMODE"), s.singleMode);
    ini.writeString(kMode, QStringLiteral("PATHCSV"), s.pathCsv);
    ini.writeBool(kMode, QStringLiteral("DELMINI"), s.delMini);
    ini.writeBool(QStringLiteral("Business"), QStringLiteral("NewLook"), s.ini.Business.NewLook);
}

}  // namespace

namespace {
constexpr std::pair<const char*, const char*> kLanguageCodes[] = {
    {"cs", "CSY"}, {"en", "ENG"}, {"fr", "FRA"}, {"de", "GER"}, {"el", "GRE"}, {"it", "ITA"},
    {"pl", "POL"}, {"pt", "POR"}, {"ru", "RUS"}, {"sk", "SKY"}, {"uk", "UKR"}, {"es", "SPA"}};
}  // namespace

QString languageForLocale(const QLocale& locale) {
    const QString iso = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    for (const auto& [two, code] : kLanguageCodes)
        if (iso == QLatin1String(two)) return QString::fromLatin1(code);
    return QStringLiteral("ENG");
}

QLocale localeForLanguage(const QString& language) {
    for (const auto& [two, code] : kLanguageCodes)
        if (language.compare(QLatin1String(code), Qt::CaseInsensitive) == 0) return QLocale(QLatin1String(two));
    return QLocale(QLocale::English);
}

const std::array<DaylightPeriod, kDaylightYears>& defaultDaylightTable() {
    static const std::array<DaylightPeriod, kDaylightYears> table = {{

        {"25.03", "28.10"},
        {"31.03", "27.10"},
        {"30.03", "26.10"},
        {"28.03", "31.10"},
        {"27.03", "30.10"},
        {"26.03", "29.10"},
        {"25.03", "28.10"},
        {"30.03", "26.10"},
        {"29.03", "25.10"},
        {"29.03", "31.10"},
        {"27.03", "30.10"},
        {"25.03", "28.10"},
        {"31.03", "27.10"},
        {"30.03", "26.10"},
        {"29.03", "25.10"}}};
    return table;
}

Settings LoadSettings(const SettingsContext& context) {
    Q_ASSERT(context.adapter);
    IniFile ini;
    if (!ini.load(context.path)) qCWarning(lcSettings) << "cannot read" << context.path << "- using the defaults";
    Settings s;

    QElapsedTimer timer;
    timer.start();
    s.language = ini.readString(kGeneral, QStringLiteral("Language"), languageForLocale(context.locale));
    s.syntaxColors = syntaxColorDefaults();
    qCInfo(lcSettings).noquote() << QStringLiteral("- Set language %1").arg(timer.elapsed());

    readFormats(ini, s);
    readColors(ini, s);
    readAdapter(ini, context, s);
    readRest(ini, context, s);

    const QString language = s.language;
    const auto translate = context.translate;
    s.ini =
        MTINI::Create(ini, [&](const QString& english) { return translate ? translate(language, english) : english; });
    return s;
}

bool SaveSettings(const SettingsContext& context, Settings& settings) {
    Q_ASSERT(context.adapter);
    IniFile ini;
    if (!ini.load(context.path)) {
        qCWarning(lcSettings) << "cannot read" << context.path << "- settings not saved";
        return false;
    }
    settings.ini.WriteToIni(ini);
    if (!settings.dateFormat.isEmpty()) writeFormats(ini, settings);
    ini.writeString(kAdapter, QStringLiteral("Port"), QString::fromLocal8Bit(context.adapter->com()));
    const int model = context.adapter->model();
    ini.writeInteger(kAdapter, QStringLiteral("Typ"), validModel(model) ? model : 7);
    writeRest(ini, settings);
    // The first save of a desktop install creates ~/.config/qvdownload.
    QDir().mkpath(QFileInfo(context.path).absolutePath());
    if (!ini.save(context.path)) {
        qCWarning(lcSettings) << "cannot write" << context.path;
        return false;
    }
    return true;
}

}  // namespace qvd
