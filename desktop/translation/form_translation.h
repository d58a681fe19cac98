#pragma once

#include "desktop/core/translation_table.h"

class QObject;

namespace qvd {

// Translates a component and everything it owns by the role its Qt class
// plays; a component without an object name is left alone with all it owns.
//
//   QLabel                  its text; when its buddy is a QLineEdit (the edit
//                           with its own label), the edit's tool tip := the text
//   QPushButton (flat too)  its text, tool tip := the text
//   QCheckBox               its text, tool tip; nothing when it is "THTMLCheckBox"
//   QToolButton             its text when not empty, tool tip; a button that
//                           shows an action is left to the action
//   QGroupBox               the radio group: its title, tool tip, then the text
//                           of each QRadioButton in it (empty SenderName)
//   QAction                 the menu item: its text, tool tip := the text;
//                           a submenu's action is translated as its QMenu
//   QMenu                   with a title, the menu item that opens it: its
//                           title, tool tip; a pop-up menu without one: nothing
//   window (QDialog, QMainWindow, any top-level QWidget)
//                           its window title
//   QToolBar, QMenuBar      nothing
void translateComponent(const MTTranslate& translation, QObject* component);

// With the program's instance; nothing while there is none.
void translateForm(QObject* form);

}  // namespace qvd
