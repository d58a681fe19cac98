#include "desktop/dialogs/program_start.h"

#include "desktop/core/session_start.h"
#include "desktop/dialogs/message_dlg.h"

#include <QLoggingCategory>

namespace qvd {
namespace {

Q_LOGGING_CATEGORY(lcStartup, "qvd.startup")

}  // namespace

bool openProgramSession(MTCommunication& communication) {
    const std::uint8_t status = startSession(communication);
    if (status == 0) return true;
    qCWarning(lcStartup).noquote() << "The session did not start, status" << status;
    MyMessageDlg(sessionStartWarning(status, communication.lastFailure()), QString(), MessageKind::Warning);
    return false;
}

}  // namespace qvd
