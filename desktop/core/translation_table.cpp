#include "desktop/core/translation_table.h"

#include "desktop/core/workbook_reader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qvd {

Q_LOGGING_CATEGORY(lcTranslation, "qvd.translation")

namespace {

constexpr LanguageEntry kLanguages[] = {
    {"ENG", "English", 0, 2},
    {"CSY", "Czech", 1, 3},
    {"SKY", "Slovak", 2, 4},
    {"POR", "Portugal", 3, 5},
    {"FRA", "French", 4, 6},
    {"GER", "German", 5, 7},
    {"ENG_POST", "English (Post office)", 0, 8},
    {"RUS", "Russian", 6, 9},
    {"UKR", "Ukrainian", 7, 10},
    {"GRE", "Greek", 8, 11},
    {"ENG_BUS", "English (Public transport)", 0, 12},
    {"POL", "Polish", 9, 13},
    {"ITA", "Italian", 10, 14},
    {"SPA", "Spanish", 11, 15},
    {"ENG_UTIL", "English (Utility)", 0, 16},
    {"DUT", "Nederlands", 12, 17},
    {"MLY", "Malaysian", 13, 18},
    {"ARA", "Arabic", 15, 19},
    {"TUR", "Turkish", 16, 20},
    {"ISR", "Israel", 17, 21},
};

constexpr const char* kBuiltInKeys[] = {
    "OK",
    "Cancel",
    "Yes",
    "No",
    "Abort",
    "Retry",
    "Ignore",
    "All",
    "Chip",
    "Attach chip to the adapter",
    "or press <ESC>",
    "Chip is not data chip.",
    "Attach data chip, please.",
    "Error during upgrade chip creating. Try again please.",
    "Upgrade chip was created successfully.",
    "Adapter number",
    "Program can be launched only once.",
    "Program QVDownload is already running.",
};

const MTTranslate* gTranslation = nullptr;

// Blanks and control characters only.
bool isBlank(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > u' ') return false;
    return true;
}

}  // namespace

std::span<const LanguageEntry> languages() { return kLanguages; }

int languageColumn(const QString& code) {
    for (const LanguageEntry& entry : kLanguages)
        if (code == QLatin1String(entry.code)) return entry.column;
    return 0;
}

bool TranslationTable::load(const QString& path) { return load(path, firstColumns(kTranslationFields), {}); }

bool TranslationTable::load(const QString& path, const std::vector<int>& columns, const QString& cacheFile) {
    rows_.clear();
    index_.clear();
    if (!QFileInfo(path).isFile() || columns.empty()) return false;
    std::optional<std::vector<QStringList>> sheet = readWorkbookColumns(path, columns, cacheFile);
    if (!sheet) return false;
    rows_ = std::move(*sheet);
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (!index_.contains(rows_[r].front())) index_.insert(rows_[r].front(), int(r));
    return true;
}

const QStringList* TranslationTable::find(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &rows_[std::size_t(*it)];
}

QString translationCacheFile(const QString& workbookPath, const QString& languageCode) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty()) return {};
    const QByteArray workbook =
        QCryptographicHash::hash(QFile::encodeName(QFileInfo(workbookPath).absoluteFilePath()), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/qvdownload/translation-") + QString::fromLatin1(workbook) + u'-' + languageCode;
}

MTTranslate::MTTranslate(const QString& workbookPath, const QString& languageCode) : workbookPath_(workbookPath) {
    SetLanguage(languageCode);
    for (const char* key : kBuiltInKeys) {
        const QString english = QString::fromUtf8(key);
        builtIn_.insert(english, Translate(english));
    }
}

void MTTranslate::SetLanguage(const QString& code) {
    language_ = languageColumn(code);
    code_ = code;
    if (language_ == 0) {
        qCWarning(lcTranslation) << "Unknown language" << code << "- using" << kDefaultLanguage;
        code_ = QString::fromLatin1(kDefaultLanguage);
        language_ = languageColumn(code_);
    }
    if (!table_.load(workbookPath_, {0, language_ - 1}, translationCacheFile(workbookPath_, code_)))
        qCWarning(lcTranslation) << "cannot read the translation workbook" << workbookPath_
                                 << "- every text is shown in English";
}

void MTTranslate::Translate(const QString& Develop, const QString& SenderName, QString& output) const {
    Q_UNUSED(SenderName);
    if (isBlank(Develop)) return;
    const QStringList* record = table_.find(Develop);
    output = record ? record->at(1) : Develop;
}

QString MTTranslate::Translate(const QString& Develop) const {
    QString output = Develop;
    Translate(Develop, QString(), output);
    return output;
}

QString MTTranslate::builtIn(const QString& english) const { return builtIn_.value(english, english); }

std::span<const char* const> MTTranslate::builtInKeys() { return kBuiltInKeys; }

ProgramTranslation::~ProgramTranslation() {
    if (globalTranslation() == translation_.get()) setGlobalTranslation(nullptr);
}

const MTTranslate& ProgramTranslation::forLanguage(const QString& code) {
    if (!translation_ || code != code_) {
        if (globalTranslation() == translation_.get()) setGlobalTranslation(nullptr);
        translation_ = std::make_unique<MTTranslate>(workbookPath_, code);
        code_ = code;
        setGlobalTranslation(translation_.get());
    }
    return *translation_;
}

void setGlobalTranslation(const MTTranslate* translation) { gTranslation = translation; }

const MTTranslate* globalTranslation() { return gTranslation; }

QString translateText(const QString& english) { return gTranslation ? gTranslation->Translate(english) : english; }

QString builtInText(const QString& english) { return gTranslation ? gTranslation->builtIn(english) : english; }

}  // namespace qvd
