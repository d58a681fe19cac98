#pragma once

#include <QJsonArray>
#include <QString>

namespace qvd {

// Writes rows (lists of cells: text, number, or null for an absent cell) as
// a real .xls workbook named "Quorvan.translate.xls" in the folder, with the
// program's workbook writer. Returns the path, or an empty text with the
// writer's complaint in error.
QString writeWorkbook(const QString& folder, const QJsonArray& rows, QString& error);

}  // namespace qvd
