#pragma once

#include "desktop/core/rounds_model.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QSpinBox;

namespace qvd {

class MTCommunication;
class ProgramChipDownload;
class RoundsCanvas;
class TfMainDW;

// The window of Data › Rounds: the rounds of the last download, or of a raw
// file opened here, as a timeline (RoundsPicture) that zooms across, names
// each mark in a tooltip and is saved as PNG or PDF.
class TfRounds : public QWidget {
    Q_OBJECT

public:
    explicit TfRounds(MTCommunication& communication, QWidget* parent = nullptr);
    ~TfRounds() override;

    // Draws these events (as decodedEvents gives them); source names them
    // in the window.
    void showEvents(const QList<rEvent>& events, const QString& source);
    // Decodes a saved raw file and draws it; a file that does not decode is
    // named in an error box and false returned.
    bool openFile(const QString& path);
    // Writes the picture, PDF when the name ends with ".pdf", else PNG; a
    // failure is named in an error box.
    bool savePicture(const QString& path);

    const RoundsModel& model() const { return model_; }
    double hourWidth() const;
    RoundsCanvas* canvas() const { return canvas_; }
    QSpinBox* gapMinutes() const { return gapMinutes_; }

    void zoomIn();
    void zoomOut();

private:
    void chooseFile();
    void choosePictureFile(const QString& suffix);
    void redraw();

    MTCommunication& communication_;
    QList<rEvent> events_;
    RoundsModel model_;
    QLabel* source_;
    QSpinBox* gapMinutes_;
    QScrollArea* scroll_;
    RoundsCanvas* canvas_;
};

// The picture as a widget: sized to it, a tooltip per mark, the wheel zooms.
class RoundsCanvas : public QWidget {
    Q_OBJECT

public:
    RoundsCanvas(const RoundsModel& model, QWidget* parent);

    double hourWidth() const { return hourWidth_; }
    // Zooms by factor, keeping the time under `anchor` (x in the canvas) in place.
    void zoom(double factor, double anchor);
    // Follows a changed model.
    void refresh();

signals:
    void zoomed(double oldX, double newX);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const RoundsModel& model_;
    double hourWidth_;
};

// Data › Rounds in the program: the window, opened with the events of the
// last chip download. The main window and the chip download must outlive it.
class ProgramRounds {
public:
    ProgramRounds(TfMainDW& window, const ProgramChipDownload& chipDownload, MTCommunication& communication);
    ~ProgramRounds();
    ProgramRounds(const ProgramRounds&) = delete;
    ProgramRounds& operator=(const ProgramRounds&) = delete;

    TfRounds rounds;

private:
    TfMainDW& window_;
};

}  // namespace qvd
