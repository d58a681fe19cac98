#include "desktop/cli/event_output.h"

#include "desktop/cli/terminal.h"
#include "desktop/core/event_json.h"
#include "desktop/core/table_csv.h"

namespace qvd {

void writeEvents(EventFormat format, const QList<rEvent>& events, const EventTable& table, const QLocale& locale,
                 MTCommunication& comm) {
    switch (format) {
        case EventFormat::Text:
            return;
        case EventFormat::Csv:
            writeOut(tableCsv(EventTable::fields(), table, locale));
            return;
        case EventFormat::Json:
            writeOut(eventJsonLines(events, comm));
            return;
    }
}

}  // namespace qvd
