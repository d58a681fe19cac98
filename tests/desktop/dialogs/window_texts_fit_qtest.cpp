// Every window of a fixed size, and the main window's date and clock panels,
// in every language of the shipped workbook: each text a window shows must
// fit into its widget, and each widget must lie inside its window. The
// firmware commands show no window of their own: their texts are the wait
// window's and the message box's.
#include "desktop/core/attached_adapters.h"
#include "desktop/core/chip_download.h"
#include "desktop/core/chip_touch.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/settings.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/adapter_setup.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/create_chip.h"
#include "desktop/dialogs/email_settings.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/test_data_chip.h"
#include "desktop/dialogs/wait_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QtTest>

namespace qvd {
namespace {

// The offscreen platform draws with the fonts this machine has (DejaVu Sans
// where fonts-dejavu is installed), not with the desktop's, whose dialogs
// use 9 to 11 points of a face that is mostly narrower (Noto Sans,
// Cantarell, Liberation Sans). The windows are therefore measured in DejaVu
// Sans, among the widest sans-serif faces, at 11 points: a text that fits
// here fits with a desktop's font too, and a window whose layout adapts to
// its font must have the room for this one. Fonts a window sets in pixels
// keep their size and are measured in DejaVu Sans too.
constexpr char kTestFamily[] = "DejaVu Sans";
constexpr int kTestPointSize = 11;

// A text without the & of its mnemonic.
QString shown(const QString& text) {
    QString plain = text;
    return plain.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

QString describe(const QWidget* widget, const QString& text) {
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text);
}

// What a widget shows and the room it has for it.
class FitCheck {
public:
    explicit FitCheck(const QWidget* window) : window_(window) {}

    void widget(const QWidget* w) {
        const QRect place(w->mapTo(window_, QPoint(0, 0)), w->size());
        if (w != window_ && !window_->rect().contains(place))
            problem(w, QString(),
                    QStringLiteral("lies outside the window: %1,%2 %3x%4 in %5x%6")
                        .arg(place.x())
                        .arg(place.y())
                        .arg(place.width())
                        .arg(place.height())
                        .arg(window_->width())
                        .arg(window_->height()));
        if (auto* label = qobject_cast<const QLabel*>(w))
            labelText(label);
        else if (auto* group = qobject_cast<const QGroupBox*>(w))
            groupTitle(group);
        else if (auto* combo = qobject_cast<const QComboBox*>(w))
            comboItems(combo);
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            buttonText(button);
    }

    const QStringList& problems() const { return problems_; }

private:
    void problem(const QWidget* w, const QString& text, const QString& what) {
        problems_ << describe(w, text) + QStringLiteral(": ") + what;
    }

    // "needs" for a line, "wraps to" for a block of wrapped lines.
    void fits(const QWidget* w, const QString& text, QSize needed, QSize room, const char* verb = "needs") {
        if (text.isEmpty() || (needed.width() <= room.width() && needed.height() <= room.height())) return;
        problem(w, text,
                QStringLiteral("%1 %2x%3, has %4x%5")
                    .arg(QLatin1String(verb))
                    .arg(needed.width())
                    .arg(needed.height())
                    .arg(room.width())
                    .arg(room.height()));
    }

    void labelText(const QLabel* label) {
        if (label->text().isEmpty()) return;
        const QString text = label->buddy() ? shown(label->text()) : label->text();
        const QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics metrics = label->fontMetrics();
        if (label->wordWrap()) {
            // Wrapped at the room's width; a word wider than that shows as a
            // wider block.
            const QRect block =
                metrics.boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
            fits(label, text, block.size(), room.size(), "wraps to");
            return;
        }
        fits(label, text, metrics.size(0, text), room.size());
    }

    void buttonText(const QAbstractButton* button) {
        // A tool button of a toolbar that shows its icon only shows no text.
        if (auto* tool = qobject_cast<const QToolButton*>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
        if (qobject_cast<const QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        fits(button, button->text(), button->fontMetrics().size(Qt::TextShowMnemonic, button->text()), room.size());
    }

    void groupTitle(const QGroupBox* group) {
        // The title stands 8 pixels in from either side of the frame and is
        // followed by a blank, as the styles draw it.
        constexpr int kTitleInset = 8;
        const QString title = group->title() + u' ';
        fits(group, group->title(), group->fontMetrics().size(Qt::TextShowMnemonic, title),
             QSize(group->width() - 2 * kTitleInset, group->height()));
    }

    void comboItems(const QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int index = 0; index < combo->count(); ++index)
            fits(combo, combo->itemText(index), combo->fontMetrics().size(0, combo->itemText(index)), room.size());
    }

    const QWidget* window_;
    QStringList problems_;
};

// What does not fit in the widgets under root (the window itself when null).
QStringList textsThatDoNotFit(QWidget* window, QWidget* root = nullptr) {
    QApplication::processEvents();
    FitCheck check(window);
    QWidget* top = root ? root : window;
    check.widget(top);
    for (const QWidget* w : top->findChildren<QWidget*>())
        if (w->isVisibleTo(window)) check.widget(w);
    return check.problems();
}

// Every button the message box makes, under a message of the program.
constexpr MessageButtons kAllButtons =
    buttonSet({MessageButton::Yes, MessageButton::No, MessageButton::OK, MessageButton::Cancel, MessageButton::Abort,
               MessageButton::Retry, MessageButton::Ignore, MessageButton::All});

}  // namespace

class WindowTextsFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFontDatabase::families().contains(QLatin1String(kTestFamily)),
                 "the windows are measured in DejaVu Sans (fonts-dejavu)");
        QApplication::setFont(QFont(QLatin1String(kTestFamily), kTestPointSize));
        // A workbook that did not load would leave every window in English.
        QVERIFY(MTTranslate(QStringLiteral(QVD_SHIPPED_WORKBOOK), QStringLiteral("GRE"))
                    .Translate(QStringLiteral("Chip")) != QLatin1String("Chip"));
        createGlobalColorize(0);
        settings_.copyChip = true;  // the create-chip dialog with all three entries
        settings_.timeFormat = QStringLiteral("hh\":\"mm\":\"ss");
    }

    void everyTextFitsInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        for (const LanguageEntry& language : languages())
            for (const char* window : {"read-chip prompt", "wait window", "adapter setup", "message box", "create chip",
                                       "email settings", "check data chip", "main window status bar"})
                QTest::addRow("%s %s", language.code, window)
                    << QString::fromLatin1(language.code) << QString::fromLatin1(window);
    }

    void everyTextFitsInEveryLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, window);
        const MTTranslate translation(QStringLiteral(QVD_SHIPPED_WORKBOOK), language);
        QCOMPARE(translation.languageCode(), language);
        setGlobalTranslation(&translation);
        const QStringList problems = checkWindow(window, translation, language);
        setGlobalTranslation(nullptr);
        QVERIFY2(problems.isEmpty(), qPrintable(window + QStringLiteral(" in ") + language + QStringLiteral(":\n  ") +
                                                problems.join(QStringLiteral("\n  "))));
    }

private:
    QStringList checkWindow(const QString& window, const MTTranslate& translation, QString language) {
        if (window == QLatin1String("read-chip prompt")) {
            NoChipTouch chips;
            TfReadChipEx prompt(chips);
            prompt.show();
            return textsThatDoNotFit(&prompt);
        }
        if (window == QLatin1String("wait window")) {
            // Each caption the program shows in it.
            QStringList problems;
            TfWait wait;
            for (const QString& caption : {downloadWaitCaption(QString()), translateText(QStringLiteral("Data upload")),
                                           translateText(QStringLiteral("Check data chip"))}) {
                wait.Show(caption, 100, QString(), 100);
                problems << textsThatDoNotFit(&wait);
            }
            return problems;
        }
        if (window == QLatin1String("adapter setup")) {
            TfAdapterSetupEx dialog(
                communication_.Downloader(), [] {}, nullptr, [] { return AttachedAdapters{}; });
            dialog.show();
            return textsThatDoNotFit(&dialog);
        }
        if (window == QLatin1String("message box")) {
            TfMB box;
            box.prepare(translateText(QStringLiteral("Adapter setup was changed.")) + QStringLiteral("\r\n") +
                            translateText(QStringLiteral("Application will be closed.")),
                        QString(), MessageKind::Information, kAllButtons, MessageButton::OK, 0);
            box.show();
            return textsThatDoNotFit(&box);
        }
        if (window == QLatin1String("create chip")) {
            TfCreateChipEx dialog(communication_.Chip(), settings_);
            dialog.show();
            return textsThatDoNotFit(&dialog);
        }
        if (window == QLatin1String("email settings")) {
            rDownloaderEmail mail;
            TfEmailSettings dialog(mail, {});
            dialog.show();
            return textsThatDoNotFit(&dialog);
        }
        if (window == QLatin1String("check data chip")) {
            TfWait wait;
            TfTestDataChipEx dialog(communication_.Chip(), wait);
            dialog.show();
            return textsThatDoNotFit(&dialog);
        }
        // The main window's status bar: the date and the clock, by the
        // settings' time format.
        TfMainDW main(translation, language, {});
        main.setClockFormat(settings_.timeFormat, localeForLanguage(language));
        main.show();
        return textsThatDoNotFit(&main, main.statusBar());
    }

    MTCommunication communication_;
    Settings settings_;
};

}  // namespace qvd

QTEST_MAIN(qvd::WindowTextsFitTest)
#include "window_texts_fit_qtest.moc"
