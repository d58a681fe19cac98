#include "desktop/core/picture_module.h"

#include "desktop/core/rounds_picture.h"
#include "desktop/core/translation_table.h"

#include <QGuiApplication>

#include <exception>

// The rounds picture's drawing, as a module of its own (see picture_module.h).
// The module keeps its own copy of the core it draws with; the program's
// translation is handed to it with each picture.

extern "C" __attribute__((visibility("default"))) QCoreApplication* qvdGuiApplication(int& argc, char** argv) {
    return new QGuiApplication(argc, argv);
}

// No exception leaves the module.
extern "C" __attribute__((visibility("default"))) bool qvdWriteRoundsPicture(const qvd::RoundsModel& model,
                                                                            const QString& path,
                                                                            const qvd::MTTranslate* translation,
                                                                            QString& whyNot) {
    try {
        qvd::setGlobalTranslation(translation);
        const bool written = qvd::writeRoundsPicture(model, path, whyNot);
        qvd::setGlobalTranslation(nullptr);
        return written;
    } catch (const std::exception& failure) {
        qvd::setGlobalTranslation(nullptr);
        whyNot = QString::fromLocal8Bit(failure.what());
        return false;
    }
}
