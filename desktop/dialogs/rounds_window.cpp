#include "desktop/dialogs/rounds_window.h"

#include "desktop/core/chip_download.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/rounds_picture.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace qvd {
namespace {

constexpr double kZoomStep = 1.25;
constexpr double kNarrowestHour = 15;
constexpr double kWidestHour = 3840;
constexpr int kLongestGapMinutes = 24 * 60;

QString tr(const char* english) { return translateText(QString::fromUtf8(english)); }

QPushButton* button(QHBoxLayout* row, const char* name, const QString& caption) {
    auto* pushButton = new QPushButton(caption);
    pushButton->setObjectName(QString::fromLatin1(name));
    row->addWidget(pushButton);
    return pushButton;
}

}  // namespace

RoundsCanvas::RoundsCanvas(const RoundsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), hourWidth_(RoundsPicture::kHourWidth) {
    setObjectName(QStringLiteral("roundsCanvas"));
    refresh();
}

void RoundsCanvas::refresh() {
    setFixedSize(RoundsPicture(model_, hourWidth_).size());
    update();
}

void RoundsCanvas::zoom(double factor, double anchor) {
    const double width = std::clamp(hourWidth_ * factor, kNarrowestHour, kWidestHour);
    if (width == hourWidth_ || model_.empty()) return;
    const double time = RoundsPicture(model_, hourWidth_).timeAt(anchor);
    hourWidth_ = width;
    refresh();
    emit zoomed(anchor, RoundsPicture(model_, hourWidth_).x(time));
}

bool RoundsCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const RoundsPicture picture(model_, hourWidth_);
        const int mark = picture.markAt(help->pos());
        if (mark < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), picture.tip(mark), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void RoundsCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RoundsPicture(model_, hourWidth_).paint(painter);
}

void RoundsCanvas::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0) return QWidget::wheelEvent(event);
    zoom(steps > 0 ? kZoomStep : 1 / kZoomStep, event->position().x());
    event->accept();
}

TfRounds::TfRounds(MTCommunication& communication, QWidget* parent)
    : QWidget(parent, Qt::Window),
      communication_(communication),
      source_(new QLabel),
      gapMinutes_(new QSpinBox),
      scroll_(new QScrollArea),
      canvas_(new RoundsCanvas(model_, nullptr)) {
    setObjectName(QStringLiteral("TfRounds"));
    setWindowTitle(tr("Rounds"));
    resize(900, 600);

    auto* tools = new QHBoxLayout;
    connect(button(tools, "hbOpen", tr("Open raw file…")), &QPushButton::clicked, this, &TfRounds::chooseFile);
    auto* gapLabel = new QLabel(tr("Gap over (minutes):"));
    tools->addWidget(gapLabel);
    gapMinutes_->setObjectName(QStringLiteral("seGapMinutes"));
    gapMinutes_->setRange(1, kLongestGapMinutes);
    gapMinutes_->setValue(kDefaultGapMinutes);
    gapLabel->setBuddy(gapMinutes_);
    tools->addWidget(gapMinutes_);
    connect(button(tools, "hbZoomOut", QStringLiteral("−")), &QPushButton::clicked, this, &TfRounds::zoomOut);
    connect(button(tools, "hbZoomIn", QStringLiteral("+")), &QPushButton::clicked, this, &TfRounds::zoomIn);
    tools->addStretch();
    connect(button(tools, "hbSavePng", tr("Save PNG…")), &QPushButton::clicked, this,
            [this] { choosePictureFile(QStringLiteral(".png")); });
    connect(button(tools, "hbSavePdf", tr("Save PDF…")), &QPushButton::clicked, this,
            [this] { choosePictureFile(QStringLiteral(".pdf")); });

    source_->setObjectName(QStringLiteral("lbSource"));
    source_->setText(tr("No download yet: open a raw file (.qvd)."));
    scroll_->setObjectName(QStringLiteral("sbPicture"));
    scroll_->setWidget(canvas_);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Base);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(source_);
    layout->addWidget(scroll_, 1);

    connect(gapMinutes_, &QSpinBox::valueChanged, this, [this](int minutes) {
        findGaps(model_, minutes);
        canvas_->refresh();
    });
    // The time under the mouse stays where it was.
    connect(canvas_, &RoundsCanvas::zoomed, this, [this](double oldX, double newX) {
        QScrollBar* across = scroll_->horizontalScrollBar();
        across->setValue(across->value() + qRound(newX - oldX));
    });
    colorizeForm(this);
}

TfRounds::~TfRounds() = default;

double TfRounds::hourWidth() const { return canvas_->hourWidth(); }

void TfRounds::zoomIn() {
    const QScrollBar* across = scroll_->horizontalScrollBar();
    canvas_->zoom(kZoomStep, across->value() + scroll_->viewport()->width() / 2.0);
}

void TfRounds::zoomOut() {
    const QScrollBar* across = scroll_->horizontalScrollBar();
    canvas_->zoom(1 / kZoomStep, across->value() + scroll_->viewport()->width() / 2.0);
}

void TfRounds::showEvents(const QList<rEvent>& events, const QString& source) {
    events_ = events;
    source_->setText(source);
    redraw();
}

void TfRounds::redraw() {
    model_ = roundsModel(
        events_, [this](const ID8& id) { return communication_.ID8ToStrWide(id); }, gapMinutes_->value());
    canvas_->refresh();
}

bool TfRounds::openFile(const QString& path) {
    const std::uint8_t status = communication_.Chip().LoadAndProcess(path);
    if (status != ZV_OK) {
        MyMessageDlg(tr("The file could not be decoded (status %1):").arg(status) + QStringLiteral("\r\n") + path,
                     QString(), MessageKind::Error);
        return false;
    }
    QList<rEvent> events = decodedEvents(communication_);
    keepDownloadTime(events, path);
    showEvents(events, QDir::toNativeSeparators(path));
    return true;
}

bool TfRounds::savePicture(const QString& path) {
    QString whyNot;
    if (writeRoundsPicture(model_, path, whyNot)) return true;
    MyMessageDlg(tr("Unable to write file") + QStringLiteral("\r\n") + path + QStringLiteral("\r\n") + whyNot, QString(),
                 MessageKind::Error);
    return false;
}

void TfRounds::chooseFile() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Open raw file…"), QString(),
                                                      tr("Raw download files") + QStringLiteral(" (*.qvd)"));
    if (!path.isEmpty()) openFile(path);
}

void TfRounds::choosePictureFile(const QString& suffix) {
    QString path = QFileDialog::getSaveFileName(this, tr("Rounds"), tr("Rounds") + suffix,
                                                QStringLiteral("*") + suffix);
    if (path.isEmpty()) return;
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
    savePicture(path);
}

ProgramRounds::ProgramRounds(TfMainDW& window, const ProgramChipDownload& chipDownload,
                             MTCommunication& communication)
    : rounds(communication, &window), window_(window) {
    window.hooks().rounds = [this, &chipDownload] {
        if (!chipDownload.lastEvents.isEmpty()) rounds.showEvents(chipDownload.lastEvents, tr("Last download"));
        rounds.show();
        rounds.raise();
        rounds.activateWindow();
    };
}

ProgramRounds::~ProgramRounds() { window_.hooks().rounds = {}; }

}  // namespace qvd
