#include "desktop/core/translation_table.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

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

struct WorkbookCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};
using Workbook = std::unique_ptr<const void, WorkbookCloser>;

// The text a spreadsheet shows for a cell.
QString cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return QString::number(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return QString::number(cell.value.double_value, 'g', 15);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
        default:
            return QString();
    }
}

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

bool TranslationTable::load(const QString& path) {
    rows_.clear();
    index_.clear();
    const void* raw = nullptr;
    if (!QFileInfo(path).isFile() || freexl_open(QFile::encodeName(path).constData(), &raw) != FREEXL_OK) {
        if (raw) freexl_close(raw);
        return false;
    }
    const Workbook workbook(raw);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(raw, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK)
        return false;
    const int loaded = qMin(int(columns), kTranslationFields);
    rows_.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList record;
        record.reserve(kTranslationFields);
        for (int c = 0; c < kTranslationFields; ++c) {
            FreeXL_CellValue cell{};
            if (c < loaded && freexl_get_cell_value(raw, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK) {
                rows_.clear();
                index_.clear();
                return false;
            }
            record.append(c < loaded ? cellText(cell) : QString());
        }
        if (!index_.contains(record.front())) index_.insert(record.front(), int(rows_.size()));
        rows_.push_back(std::move(record));
    }
    return true;
}

const QStringList* TranslationTable::find(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &rows_[std::size_t(*it)];
}

MTTranslate::MTTranslate(const QString& workbookPath, const QString& languageCode) {
    if (!table_.load(workbookPath))
        qCWarning(lcTranslation) << "cannot read the translation workbook" << workbookPath
                                 << "- every text is shown in English";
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
}

void MTTranslate::Translate(const QString& Develop, const QString& SenderName, QString& output) const {
    Q_UNUSED(SenderName);
    if (isBlank(Develop)) return;
    const QStringList* record = table_.find(Develop);
    output = record ? record->at(language_ - 1) : Develop;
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
