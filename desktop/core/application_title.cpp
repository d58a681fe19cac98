#include "desktop/core/application_title.h"

#include "desktop/core/start_options.h"

namespace qvd {
namespace {

QString& heldTitle() {
    static QString held = programTitle(QString());
    return held;
}

}  // namespace

QString applicationTitle() { return heldTitle(); }

void setApplicationTitle(const QString& title) { heldTitle() = title; }

}  // namespace qvd
