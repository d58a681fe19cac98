#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvd {

class GradientPanel;
class MTChip;
struct Settings;

// The "Create chip" dialog and the two commands that write special chips:
// "Chip setup" (CreateChip) with the dialog, and the quick time chip
// (markTimeClick) with the current moment. Both ask for a chip with the
// program's read-chip prompt first and tell the outcome in a message box.
class TfCreateChipEx : public QDialog {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 347;
    static constexpr int kClientHeight = 175;

    // The chip types by their index in rgTyp.
    enum ChipType { kTransfer = 0, kTime = 1, kCopy = 2 };

    struct Hooks {
        // The current local date and time; QDateTime::currentDateTime when empty.
        std::function<QDateTime()> now;
    };

    // chip: what the commands write through; settings: the copy-chip option,
    // the summer-time table and the display formats, read when a command runs.
    TfCreateChipEx(MTChip& chip, const Settings& settings, QWidget* parent = nullptr, Hooks hooks = {});

    void CreateChip();
    void markTimeClick();

    // Every showing starts from the chip types the settings allow, the last
    // of them selected, and today's date and time in disabled fields.
    void FormActivate();
    void rgTypClick();
    // OK closes the dialog unless the time of a time chip is no time of day.
    void hbOKClick();

    // The typed time of a time chip on the picked day, as typed (local
    // time, whole minutes); false when the hour or the minute is no time of
    // day.
    bool typedDateTime(QDateTime& value) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void resetFields(bool enabled);
    QDateTime now() const;
    // Writes the chip of the purpose (with the time for a time chip) and
    // tells the outcome under the type's word.
    void make(int purpose, const QString& typeWord, const double* standardTime, bool touchFirst);

    MTChip& chip_;
    const Settings& settings_;
    Hooks hooks_;
    GradientPanel* sCreateChip_;
    QGroupBox* rgTyp_;
    QButtonGroup* entries_;
    QLabel* lDT_;
    QDateEdit* dtpDate_;
    QLineEdit* meTime_;
    QPushButton* hbOK_;
    QPushButton* hbCancel_;
};

}  // namespace qvd
