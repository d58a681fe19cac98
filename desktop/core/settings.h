#pragma once

#include "desktop/core/mtini.h"

#include <QByteArray>
#include <QLocale>
#include <QLoggingCategory>
#include <QString>

#include <array>

namespace qvd {

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// What to do with a data chip whose clearing after a download failed.
enum class DataDeletePolicy : quint8 { Ask = 0, Yes = 1, No = 2 };

// The adapter the chip library drives; the settings give it the port and
// model at start and take back the library's current ones at exit.
class AdapterControl {
public:
    virtual ~AdapterControl() = default;
    virtual void setCom(const QByteArray& port) = 0;
    virtual QByteArray com() const = 0;
    virtual void setModel(int model) = 0;
    virtual int model() const = 0;
};

struct DaylightPeriod {
    QString start;  // "dd.mm"
    QString end;
};

inline constexpr int kDaylightYears = 15;  // 2001 ... 2015
inline constexpr int kDaylightFirstYear = 2001;
inline constexpr int kDaylightYearsWritten = 9;  // 2001 ... 2009
inline constexpr int kViewColors = 5;
inline constexpr int kSyntaxColors = 51;
inline constexpr int kCarriedFormats = 11;  // ST ... VypisHR
inline constexpr int kNotationKeys = 2;
inline constexpr int kScoreKeys = 8;
inline constexpr int kMenuKeys = 5;

// The program-wide values and the settings object, as read at start.
struct Settings {
    QString language;
    bool runTwiceAllowed = false;
    QString dateFormat;  // FORMAT/Datum
    QString timeFormat;  // FORMAT/Cas
    std::array<QString, kCarriedFormats> formats;
    QString kbcFormat;         // read, never written
    QString antiVandalFormat;  // read, never written
    std::array<qint32, kViewColors> viewColors{};
    std::array<qint32, kSyntaxColors> syntaxColors{};
    DataDeletePolicy deletePolicy = DataDeletePolicy::Ask;
    bool copyChip = false;
    QString dbRoot;
    std::array<qint32, kNotationKeys> notation{};
    std::array<qint32, kScoreKeys> downloadScore{};
    qint32 daylightUse = 0;
    std::array<DaylightPeriod, kDaylightYears> daylight;
    std::array<bool, kMenuKeys> menu{};
    bool viewDock = true;
    quint8 defaultFontSize = 10;
    QString fontName;
    qint32 colorScheme = 0;
    quint8 weekStart = 2;
    bool duvera = false;
    QString duveraFolder;
    qint32 summaryPrefix = 0;
    qint32 difference = 0;
    QString logo;
    bool singleMode = false;
    QString pathCsv;
    bool delMini = true;
    QString usbIds;  // Adapter/UsbIds: the USB adapter's own vendor:product ids, read only
    MTINI ini;
};

struct SettingsContext {
    QString path;           // the settings file
    QString programFolder;  // with its trailing '/'
    QLocale locale = QLocale::system();
    // Turns an English text into the given language; identity when empty.
    std::function<QString(const QString& language, const QString& english)> translate;
    AdapterControl* adapter = nullptr;
};

// The summer-time periods the settings hold unless they say otherwise.
const std::array<DaylightPeriod, kDaylightYears>& defaultDaylightTable();

// The language code for a locale: its ISO 639 two-letter name mapped to the
// translation workbook's codes, "ENG" for any other.
QString languageForLocale(const QLocale& locale);
// The other way: the locale of a language code, English for an unknown one.
QLocale localeForLanguage(const QString& language);

Settings LoadSettings(const SettingsContext& context);
// Writes at exit; false when the file could not be written.
bool SaveSettings(const SettingsContext& context, Settings& settings);

}  // namespace qvd
