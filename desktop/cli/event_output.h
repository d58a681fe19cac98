#pragma once

#include "desktop/cli/cli_options.h"
#include "desktop/core/event_table.h"

#include "zorvik.h"

#include <QList>
#include <QLocale>

namespace qvd {

class MTCommunication;

// The events of a download or a decode on standard output in the form the
// command line asked for: the CSV file's table or JSON lines. The text form
// is the report lines, which are printed as the run goes; nothing more here.
void writeEvents(EventFormat format, const QList<rEvent>& events, const EventTable& table, const QLocale& locale,
                 MTCommunication& comm);

}  // namespace qvd
