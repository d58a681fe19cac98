#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qvd {

class IniFile;

// Turns an English text into the chosen language.
using Translator = std::function<QString(const QString& english)>;

// The mail settings, in the order the e-mail dialog shows them.
struct rDownloaderEmail {
    bool SendEmail = false;
    QString From;
    QStringList Recipients;
    qint32 LastRecipient = 0;  // index into Recipients
    QString Subject;
    QString Body;
    bool AskName = true;
    QString SMTP;
    qint32 Port = 25;
    bool SMTPLogin = false;
    QString UserName;
    QByteArray Password;  // 8-bit text
};

// Report options this program keeps for the office's other tools.
struct rReport {
    bool Statistics = false;
    bool ShowFullList = true;
    bool ShowMissingPoints = true;
    bool ShowAdditionalPoints = true;
};

// Database options this program keeps for the office's other tools.
struct rDB {
    bool CopyDBFileOnEnd = false;
    bool DPointEnabled = false;
    QString Provider = QStringLiteral("SQL Server");
    QString Server = QStringLiteral("MSSQL");
    QString Login = QStringLiteral("sa");
    QString Password;  // kept as the file holds it
    QString Database;
    bool LoginPrompt = true;
};

struct rBusiness {
    bool NewLook = true;
};

// The settings object: the mail settings and the carried report, database
// and business records.
class MTINI {
public:
    static MTINI Create(const IniFile& ini, const Translator& translate);
    void WriteToIni(IniFile& ini);

    rDownloaderEmail DownloaderEmail;
    rReport Report;
    rDB DB;
    rBusiness Business;
};

}  // namespace qvd
