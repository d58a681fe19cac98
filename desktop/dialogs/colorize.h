#pragma once

#include <QColor>
#include <QString>

#include <span>

class QObject;

namespace qvd {

// One of the toolbar styler's built-in office styles: how toolbars and their
// buttons look.
struct ToolBarStyle {
    QColor top;  // the toolbar's background, a gradient from top to bottom
    QColor bottom;
    QColor border;  // the line under the toolbar and round a button under the mouse
    QColor hot;     // a button under the mouse
    QColor down;    // a pressed or checked button

    // The style sheet that gives a toolbar this look.
    QString styleSheet() const;
    bool operator==(const ToolBarStyle&) const = default;
};

// The office styles the toolbar styler offers; the program uses the first.
std::span<const ToolBarStyle> officeStyles();

// A colour scheme of the settings (COLOR/Scheme): the gradient's colours.
struct ColorScheme {
    const char* name;
    QColor from;
    QColor to;
};

// The schemes by number; scheme 0 is the default.
std::span<const ColorScheme> colorSchemes();

// The colour theme: the gradient's two colours and the toolbar styler. Forms
// are coloured with it when they are created.
class MTColorize {
public:
    MTColorize(const QColor& FromColor, const QColor& ToColor, const ToolBarStyle& ToolBarStyler);

    const QColor& FromColor() const { return fromColor_; }
    const QColor& ToColor() const { return toColor_; }
    const ToolBarStyle& ToolBarStyler() const { return toolBarStyler_; }

    // Colours the component by the role its Qt class plays, then everything it
    // owns, in order. The roles are tried in this order and the first that
    // matches decides; components of other classes are left as they are:
    //
    //   QPushButton, flat     background ToColor; under the mouse and pressed FromColor
    //   GradientPanel         start colour FromColor, end colour ToColor
    //   QToolBar              the toolbar styler's style sheet
    //   QGroupBox             the radio group: its background FromColor
    void Colorize(QObject* component) const;

private:
    void colorizeOne(QObject* component) const;

    QColor fromColor_;
    QColor toColor_;
    ToolBarStyle toolBarStyler_;
};

// The theme of a colour scheme with the first office style; a number outside
// the table gives scheme 0.
MTColorize colorizeForScheme(int scheme);

// The program-wide theme, made by the main window from the settings' scheme.
void createGlobalColorize(int scheme);
const MTColorize* globalColorize();
// Colours a form with the program-wide theme; nothing while there is none.
void colorizeForm(QObject* form);

}  // namespace qvd
