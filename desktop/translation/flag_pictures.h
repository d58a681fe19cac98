#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace qvd {

// The flag pictures of the language submenu, drawn rather than loaded.
inline constexpr int kFlagWidth = 20;
inline constexpr int kFlagHeight = 14;

// The picture of a flag index of the language table (LanguageEntry::flag), 20
// x 14 pixels; a null pixmap for an index no language uses (14) or outside
// the list.
QPixmap flagPicture(int index);

// The main window's flag image list, indexed like LanguageEntry::flag, as
// LanguageMenu::CreateLanguageSubmenu takes it.
QList<QIcon> flagPictures();

}  // namespace qvd
