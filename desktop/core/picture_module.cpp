#include "desktop/core/picture_module.h"

#include "desktop/core/program_module.h"
#include "desktop/core/translation_table.h"

#include <QFileInfo>

namespace qvd {

bool isRoundsPictureName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"png" || suffix == u"pdf";
}

std::unique_ptr<QCoreApplication> moduleGuiApplication(int& argc, char** argv, QString& whyNot) {
    auto* make = moduleFunction<GuiApplicationFunction>(kPictureModule, kGuiApplicationExport, whyNot);
    return std::unique_ptr<QCoreApplication>(make ? make(argc, argv) : nullptr);
}

bool moduleWriteRoundsPicture(const RoundsModel& model, const QString& path, QString& whyNot) {
    auto* write = moduleFunction<WritePictureFunction>(kPictureModule, kWritePictureExport, whyNot);
    return write && write(model, path, globalTranslation(), whyNot);
}

}  // namespace qvd
