#pragma once

#include <QString>

namespace qvd {

// What the chip download needs from the windows.
class DownloadUi {
public:
    virtual ~DownloadUi() = default;
    // The read-chip prompt for a data chip: true with the chip's identifier in its wide text
    // form, or a reader's serial number in decimal; false when the user gave up.
    virtual bool TouchData(QString& ID) = 0;
    // The serial number of the reader of the last successful touch, in decimal.
    virtual QString SensorSerial() const = 0;
    // The wait window: main caption, main range 100, no sub caption, sub range 100.
    virtual void showWait(const QString& mainCaption) = 0;
    virtual void hideWait() = 0;
    // An error box with one OK button.
    virtual void error(const QString& text) = 0;
    // The confirmation box with Yes and No, Yes focused: true for Yes.
    virtual bool confirm(const QString& question) = 0;
    // Lets pending window messages be processed.
    virtual void processMessages() = 0;
};

}  // namespace qvd
