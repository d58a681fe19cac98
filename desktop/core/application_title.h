#pragma once

#include <QString>

namespace qvd {

// The application's title: the caption of the message boxes that name none
// ("QVDownload XIII" until the start sets another). It is kept here and not as
// Qt's application display name, because the platform appends that name to
// every window's caption.
QString applicationTitle();
void setApplicationTitle(const QString& title);

}  // namespace qvd
