#include "tests/desktop/workbook_fixture.h"

#include "desktop/core/translation_table.h"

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
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        error = QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString();
        return QString();
    }
    return path;
}

}  // namespace qvd
