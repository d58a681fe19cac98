#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace qvd {

Q_DECLARE_LOGGING_CATEGORY(lcTranslation)

// The workbook the translations come from, beside the program.
inline constexpr char kTranslationWorkbook[] = "Quorvan.translate.xls";
// Columns A to AC of the workbook's first sheet are loaded.
inline constexpr int kTranslationFields = 29;
inline constexpr char kDefaultLanguage[] = "ENG";

struct LanguageEntry {
    const char* code;      // kept in the settings, GENERAL/Language
    const char* menuName;  // English, translated before it is shown
    int flag;              // image index in the main window's flag list
    int column;            // workbook column holding the texts, B = 2
};

// The languages in the order of the language menu.
std::span<const LanguageEntry> languages();
// The workbook column of a language code, 0 for a code outside the table.
int languageColumn(const QString& code);

// The first sheet of a translation workbook: one record per row, the cells
// of columns A to AC as text (an absent cell gives an empty text), indexed
// by column A. The first row with a key wins.
class TranslationTable {
public:
    // Replaces the content; false (and the table left empty) when the file
    // is missing or is not a readable .xls workbook.
    bool load(const QString& path);
    // The same with the given columns only (the first is the key), in that
    // order, kept in and taken from a cache file (readWorkbookColumns).
    bool load(const QString& path, const std::vector<int>& columns, const QString& cacheFile);

    int rowCount() const { return int(rows_.size()); }
    // The record whose column A equals the key exactly, or null.
    const QStringList* find(const QString& key) const;

private:
    std::vector<QStringList> rows_;
    QHash<QString, int> index_;
};

// The program's one translation: the table, the chosen language and the
// built-in texts, translated once right after the table is loaded.
class MTTranslate {
public:
    // Applies the code with SetLanguage. A missing or unreadable workbook
    // logs one warning; every text then stays English.
    MTTranslate(const QString& workbookPath, const QString& languageCode);

    // A code outside the table is logged and "ENG" is used instead. The
    // workbook's keys and the language's texts are loaded; a run before with
    // the same workbook and language left them in the user's cache folder
    // (translationCacheFile), which spares parsing the workbook again.
    void SetLanguage(const QString& code);
    int Language() const { return language_; }
    const QString& languageCode() const { return code_; }

    // Blank Develop (after trimming blanks and control characters): output
    // untouched. Found by exact key: the current language's cell, even when
    // empty. Otherwise Develop itself. SenderName plays no part.
    void Translate(const QString& Develop, const QString& SenderName, QString& output) const;
    QString Translate(const QString& Develop) const;

    // The built-in texts by their English text, in the language of the start.
    QString builtIn(const QString& english) const;
    static std::span<const char* const> builtInKeys();

private:
    QString workbookPath_;
    TranslationTable table_;  // the keys and the language's texts
    int language_ = 2;
    QString code_;
    QHash<QString, QString> builtIn_;
};

// Where the keys and one language's texts of a workbook are kept between
// runs: the user's cache folder, one file per workbook and language; empty
// when there is no cache folder.
QString translationCacheFile(const QString& workbookPath, const QString& languageCode);

// The program's translation, created while the settings are read, as soon
// as the language code is known (SettingsContext::translate calls it with
// that code), and made the program-wide instance.
class ProgramTranslation {
public:
    explicit ProgramTranslation(QString workbookPath) : workbookPath_(std::move(workbookPath)) {}
    ~ProgramTranslation();
    ProgramTranslation(const ProgramTranslation&) = delete;
    ProgramTranslation& operator=(const ProgramTranslation&) = delete;

    // Created at the first call, again only for another code.
    const MTTranslate& forLanguage(const QString& code);
    QString operator()(const QString& code, const QString& english) { return forLanguage(code).Translate(english); }

private:
    QString workbookPath_;
    QString code_;
    std::unique_ptr<MTTranslate> translation_;
};

// The program-wide instance (not owned); the two helpers use it and give the
// English text while there is none.
void setGlobalTranslation(const MTTranslate* translation);
const MTTranslate* globalTranslation();
QString translateText(const QString& english);
// A built-in text (MTTranslate::builtInKeys) in the language of the start.
QString builtInText(const QString& english);

}  // namespace qvd
