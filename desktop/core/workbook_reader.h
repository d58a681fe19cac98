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

// Columns 0 to count - 1, as readWorkbookColumns takes them.
std::vector<int> firstColumns(int count);

// The same for the given columns only, each record holding them in the
// order given. With a cache file, a sheet read before from the same
// workbook (path, size, time of change) and columns is taken from there, and
// a sheet parsed anew is kept there; a cache file that does not match or
// does not decode whole is ignored.
std::optional<std::vector<QStringList>> readWorkbookColumns(const QString& path, const std::vector<int>& columns,
                                                            const QString& cacheFile);

}  // namespace qvd
