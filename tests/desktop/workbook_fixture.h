#pragma once

#include "desktop/core/translation_table.h"

#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace qvd {

// Writes rows (lists of cells: text, number, or null for an absent cell) as
// a real .xls workbook named "Quorvan.translate.xls" in the folder, with the
// program's workbook writer. Returns the path, or an empty text with the
// writer's complaint in error.
QString writeWorkbook(const QString& folder, const QJsonArray& rows, QString& error);

// A temporary folder whose workbook holds these English texts and their
// Czech ones (column C), and the translation into Czech ("CSY") it gives.
struct CzechWorkbook {
    // False, with the writer's complaint in error, when it could not be written.
    bool write(const QList<std::pair<const char*, const char*>>& texts);

    QTemporaryDir dir;
    std::unique_ptr<MTTranslate> translation;
    QString error;
};

}  // namespace qvd
