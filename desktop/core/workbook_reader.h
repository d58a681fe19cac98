#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qvd {

// The cells of the first sheet of an .xls workbook as text, columns 0 to
// columns - 1 of every row (an absent cell gives an empty text). The file is
// parsed in a short-lived child process: a damaged workbook that would crash
// or hang the parser costs that child, never the program. Nothing when the
// file cannot be read whole.
std::optional<std::vector<QStringList>> readWorkbookSheet(const QString& path, int columns);

}  // namespace qvd
