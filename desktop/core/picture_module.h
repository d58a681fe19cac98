#pragma once

#include "desktop/core/rounds_model.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

namespace qvd {

class MTTranslate;

// qvdownload-cli draws the rounds picture with a module of its own, loaded
// only when a picture is asked for: QtGui and what it brings are not loaded
// by a run that draws none.
inline constexpr const char* kPictureModule = "qvdownload-picture.so";

// The module's exports. The first makes the QGuiApplication that drawing
// (fonts) takes, in place of a QCoreApplication. The second writes the
// picture (writeRoundsPicture) with the program's translation.
using GuiApplicationFunction = QCoreApplication*(int& argc, char** argv);
using WritePictureFunction = bool(const RoundsModel& model, const QString& path, const MTTranslate* translation,
                                  QString& whyNot);
inline constexpr const char* kGuiApplicationExport = "qvdGuiApplication";
inline constexpr const char* kWritePictureExport = "qvdWriteRoundsPicture";

// Whether a file name asks for a picture writeRoundsPicture writes: .png or .pdf.
bool isRoundsPictureName(const QString& path);

// The QGuiApplication through the module; null when the module cannot be
// loaded (whyNot says why).
std::unique_ptr<QCoreApplication> moduleGuiApplication(int& argc, char** argv, QString& whyNot);
// writeRoundsPicture through the module.
bool moduleWriteRoundsPicture(const RoundsModel& model, const QString& path, QString& whyNot);

}  // namespace qvd
