/*
 * Builds real translation workbooks for desktop tests. The rows go to a JSON file, and an external
 * Python writer turns them into the workbook beside it. CzechWorkbook then wraps the result in an
 * MTTranslate for Czech. A failure at any step gives an empty path and a message in the caller's
 * error text, which CzechWorkbook::write turns into a false return.
 */
#include "tests/desktop/workbook_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace qvd {

QString writeWorkbook(const QString& folder, const QJsonArray& rows, QString& error) {
    const QDir dir(folder);
    const QString json = dir.filePath(QStringLiteral("rows.json"));
    QFile file(json);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return QString();
    }
    file.write(QJsonDocument(rows).toJson());
    file.close();
    const QString path = dir.filePath(QString::fromLatin1(kTranslationWorkbook));
    QProcess python;
    python.start(QStringLiteral(QVD_PYTHON),
                 {QStringLiteral(QVD_WORKBOOK_WRITER), QStringLiteral("--json"), json, path});
    // A writer that runs past 30 seconds, crashes or exits non-zero counts as a failure; error
    // then holds its standard error followed by QProcess's own message.
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        error = QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString();
        return QString();
    }
    return path;
}

bool CzechWorkbook::write(const QList<std::pair<const char*, const char*>>& texts) {
    QJsonArray rows;
    for (const auto& [english, czech] : texts)
        rows.append(QJsonArray{QString::fromUtf8(english), QStringLiteral("-"), QString::fromUtf8(czech)});
    const QString path = writeWorkbook(dir.path(), rows, error);
    if (!path.isEmpty()) translation = std::make_unique<MTTranslate>(path, QStringLiteral("CSY"));
    return translation != nullptr;
}

}  // namespace qvd
