#include "desktop/dialogs/create_chip.h"

#include "desktop/core/date_time_format.h"
#include "desktop/core/date_time_value.h"
#include "desktop/core/daylight_saving.h"
#include "desktop/core/mt_chip.h"
#include "desktop/core/settings.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/dialog_parts.h"
#include "desktop/dialogs/gradient_panel.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/screen_centre.h"
#include "desktop/translation/form_translation.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qvd {
namespace {

// The purposes the library gives the chips.
constexpr int kPurposeTransfer = 1;
constexpr int kPurposeCopy = 2;
constexpr int kPurposeTime = 3;

// An hour whose first digit may stay blank, a colon, two minute digits.
const QString kTimeMask = QStringLiteral("09:99;_");

// The digits of a part of the shown time, the blanks left out; false when
// there are none.
bool timePart(const QString& shown, int from, int& value) {
    QString digits = shown.mid(from, 2);
    digits.remove(u'_').remove(u' ');
    bool ok = false;
    value = digits.toInt(&ok);
    return ok && !digits.isEmpty();
}

}  // namespace

TfCreateChipEx::TfCreateChipEx(MTChip& chip, const Settings& settings, QWidget* parent, Hooks hooks)
    : QDialog(parent), chip_(chip), settings_(settings), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfCreateChipEx"));
    setWindowTitle(QStringLiteral("Create chip"));
    setFixedSize(kClientWidth, kClientHeight);

    sCreateChip_ = dialogPanel(this, "sCreateChip");
    auto* grid = new QGridLayout(sCreateChip_);

    rgTyp_ = named(new QGroupBox(QStringLiteral("Chip type"), sCreateChip_), "rgTyp");
    new QVBoxLayout(rgTyp_);
    entries_ = new QButtonGroup(rgTyp_);
    grid->addWidget(rgTyp_, 0, 0, 3, 1);

    lDT_ = named(new QLabel(QStringLiteral("Date and time"), sCreateChip_), "lDT");
    dtpDate_ = named(new QDateEdit(sCreateChip_), "dtpDate");
    dtpDate_->setCalendarPopup(true);
    meTime_ = named(new QLineEdit(sCreateChip_), "meTime");
    meTime_->setInputMask(kTimeMask);
    meTime_->setMaxLength(5);
    lDT_->setBuddy(dtpDate_);
    grid->addWidget(lDT_, 0, 1);
    grid->addWidget(dtpDate_, 1, 1);
    grid->addWidget(meTime_, 2, 1);

    grid->addLayout(okCancelRow(sCreateChip_, hbOK_, hbCancel_), 3, 0, 1, 2);

    connect(entries_, &QButtonGroup::idClicked, this, &TfCreateChipEx::rgTypClick);
    connect(hbOK_, &QPushButton::clicked, this, &TfCreateChipEx::hbOKClick);
    connect(hbCancel_, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    centreOnScreen(this);
}

void TfCreateChipEx::FormCreate() {
    colorizeForm(this);
    QPalette palette = rgTyp_->palette();
    palette.setColor(QPalette::Window, sCreateChip_->startColor());
    rgTyp_->setPalette(palette);
    rgTyp_->setAutoFillBackground(true);
    translateForm(this);
}

void TfCreateChipEx::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

void TfCreateChipEx::FormActivate() {
    for (QAbstractButton* entry : entries_->buttons()) delete entry;
    const auto add = [this](const char* text, int id) {
        auto* entry = new QRadioButton(translateText(QString::fromLatin1(text)), rgTyp_);
        rgTyp_->layout()->addWidget(entry);
        entries_->addButton(entry, id);
    };
    add("&Transfer", kTransfer);
    add("T&ime", kTime);
    if (settings_.copyChip) add("&Copy", kCopy);
    // The third entry, or the last when there are two.
    entries_->buttons().last()->setChecked(true);
    resetFields(false);
}

void TfCreateChipEx::rgTypClick() { resetFields(entries_->checkedId() == kTime); }

void TfCreateChipEx::resetFields(bool enabled) {
    for (QWidget* field :
         {static_cast<QWidget*>(lDT_), static_cast<QWidget*>(dtpDate_), static_cast<QWidget*>(meTime_)})
        field->setEnabled(enabled);
    meTime_->clear();
    const QDateTime current = now();
    dtpDate_->setDate(current.date());
    meTime_->setText(current.time().toString(QStringLiteral("HH:mm")));
}

QDateTime TfCreateChipEx::now() const { return hooks_.now ? hooks_.now() : QDateTime::currentDateTime(); }

bool TfCreateChipEx::typedDateTime(QDateTime& value) const {
    const QString shown = meTime_->displayText();
    int hour = 0;
    int minute = 0;
    if (!timePart(shown, 0, hour) || !timePart(shown, 3, minute) || !QTime::isValid(hour, minute, 0)) return false;
    // Kept as the wall-clock time typed, in UTC so that the computer's own
    // summer-time gap never moves it.
    value = QDateTime(dtpDate_->date(), QTime(hour, minute), Qt::UTC);
    return true;
}

void TfCreateChipEx::hbOKClick() {
    QDateTime typed;
    if (entries_->checkedId() == kTime && !typedDateTime(typed)) {
        MyMessageDlg(translateText(QStringLiteral("The time is not valid: the hour runs from 0 to 23, the minute "
                                                  "from 0 to 59.")),
                     QString(), MessageKind::Error);
        meTime_->setFocus();
        return;
    }
    accept();
}

void TfCreateChipEx::CreateChip() {
    if (exec() != QDialog::Accepted) return;
    TfReadChipEx* prompt = programReadChipPrompt();
    QString id;
    if (!prompt || !prompt->TouchData(id)) return;
    switch (entries_->checkedId()) {
        case kTransfer:
            make(kPurposeTransfer, QStringLiteral("Transfer"), nullptr, false);
            return;
        case kCopy:
            make(kPurposeCopy, QStringLiteral("Copy"), nullptr, false);
            return;
        case kTime: {
            QDateTime typed;
            if (!typedDateTime(typed)) return;  // OK lets no such time through
            double t = daysFromDateTime(typed);
            DaylightToStandard(t, daylightTable(settings_));
            make(kPurposeTime, QStringLiteral("Time"), &t, true);
            return;
        }
        default:
            return;
    }
}

void TfCreateChipEx::markTimeClick() {
    TfReadChipEx* prompt = programReadChipPrompt();
    QString id;
    if (!prompt || !prompt->TouchData(id)) return;
    double t = daysFromDateTime(now());
    DaylightToStandard(t, daylightTable(settings_));
    make(kPurposeTime, QStringLiteral("Time"), &t, false);
}

void TfCreateChipEx::make(int purpose, const QString& typeWord, const double* standardTime, bool touchFirst) {
    if (touchFirst) chip_.Touch();  // the prompt's touch stands; its result plays no part
    chip_.setPurpose(purpose);
    if (standardTime) chip_.setDateTime(*standardTime);
    if (chip_.Make() != 0) {
        MyMessageDlg(translateText(QStringLiteral("Creating chip was not succesfull.")), QString(), MessageKind::Error);
        return;
    }
    QString text = translateText(typeWord) + u' ' + translateText(QStringLiteral("chip was succesfully created."));
    if (standardTime) {
        double shown = *standardTime;
        StandardToDaylight(shown, daylightTable(settings_));
        text +=
            QStringLiteral("\r(") +
            formatDateTimeText(settings_.dateFormat + u' ' + settings_.timeFormat, dateTimeFromDays(shown), QLocale()) +
            u')';
    }
    MyMessageDlg(text, QString(), MessageKind::Information);
}

}  // namespace qvd
