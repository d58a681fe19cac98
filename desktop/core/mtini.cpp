#include "desktop/core/mtini.h"

#include "desktop/core/ini_file.h"
#include "desktop/core/password_scrambling.h"

namespace qvd {
namespace {

const QString kEmail = QStringLiteral("DOWNLOADER_EMAIL");
const QString kReport = QStringLiteral("REPORT");
const QString kDb = QStringLiteral("DB");
const QString kMssql = QStringLiteral("MSSQL");
const QString kBusiness = QStringLiteral("Business");

QStringList splitRecipients(const QString& text) {
    // Through the 8-bit code page and back, as the stored password is.
    return QString::fromLocal8Bit(text.toLocal8Bit()).split(u';', Qt::SkipEmptyParts);
}

QString joinRecipients(const QStringList& recipients) {
    QStringList kept;
    for (const QString& recipient : recipients)
        if (!recipient.isEmpty()) kept << recipient;
    return QString::fromLocal8Bit(kept.join(u';').toLocal8Bit());
}

}  // namespace

MTINI MTINI::Create(const IniFile& ini, const Translator& translate) {
    MTINI m;
    rDownloaderEmail& e = m.DownloaderEmail;
    e.SendEmail = ini.readBool(kEmail, QStringLiteral("SendEmail"), false);
    e.From = ini.readString(kEmail, QStringLiteral("From"), QStringLiteral("DE Vadiradezi 2007"));
    e.Recipients = splitRecipients(ini.readString(kEmail, QStringLiteral("Recipients"), QString()));
    e.LastRecipient = ini.readInteger(kEmail, QStringLiteral("LastRecipient"), 0);
    e.Subject = ini.readString(kEmail, QStringLiteral("Subject"), translate(QStringLiteral("Downloaded data")));
    e.Body = ini.readString(kEmail, QStringLiteral("Body"),
                            translate(QStringLiteral("Downloaded data are in attachement.")));
    e.AskName = ini.readBool(kEmail, QStringLiteral("AskName"), true);
    e.SMTP = ini.readString(kEmail, QStringLiteral("SMTP"), QString());
    e.Port = ini.readInteger(kEmail, QStringLiteral("Port"), 25);
    e.SMTPLogin = ini.readBool(kEmail, QStringLiteral("SMTPLogin"), false);
    e.UserName = ini.readString(kEmail, QStringLiteral("UserName"), QString());
    if (e.UserName.isEmpty()) e.UserName = QStringLiteral(" ");
    e.Password = UnscramblePassword(ini.readString(kEmail, QStringLiteral("Password"), QString()), e.UserName);

    m.Report.Statistics = ini.readInteger(kReport, QStringLiteral("Statistics"), 0) == 1;
    m.Report.ShowFullList = ini.readInteger(kReport, QStringLiteral("ShowFullList"), 1) > 0;
    m.Report.ShowMissingPoints = ini.readInteger(kReport, QStringLiteral("ShowMissingPoints"), 1) > 0;
    m.Report.ShowAdditionalPoints = ini.readInteger(kReport, QStringLiteral("ShowAdditionalPoints"), 1) > 0;
    m.DB.CopyDBFileOnEnd = ini.readInteger(kDb, QStringLiteral("CopyDBFileOnEnd"), 0) == 1;
    m.DB.DPointEnabled = ini.readBool(kDb, QStringLiteral("DPointEnabled"), false);
    m.DB.Provider = ini.readString(kDb, QStringLiteral("PROVIDER"), m.DB.Provider);
    m.DB.Server = ini.readString(kMssql, QStringLiteral("Server"), m.DB.Server);
    m.DB.Login = ini.readString(kMssql, QStringLiteral("Login"), m.DB.Login);
    m.DB.Password = ini.readString(kMssql, QStringLiteral("Password"), QString());
    m.DB.Database = ini.readString(kMssql, QStringLiteral("Database"), QString());
    m.DB.LoginPrompt = ini.readBool(kMssql, QStringLiteral("LoginPrompt"), true);
    m.Business.NewLook = ini.readBool(kBusiness, QStringLiteral("NewLook"), true);
    return m;
}

void MTINI::WriteToIni(IniFile& ini) {
    ini.writeString(kMssql, QStringLiteral("Server"), DB.Server);
    ini.writeString(kMssql, QStringLiteral("Login"), DB.Login);
    ini.writeString(kMssql, QStringLiteral("Password"), DB.Password);
    ini.writeString(kMssql, QStringLiteral("Database"), DB.Database);
    ini.writeBool(kMssql, QStringLiteral("LoginPrompt"), DB.LoginPrompt);
    const auto writeReportLists = [&] {
        ini.writeInteger(kReport, QStringLiteral("ShowFullList"), Report.ShowFullList ? 1 : 0);
        ini.writeInteger(kReport, QStringLiteral("ShowMissingPoints"), Report.ShowMissingPoints ? 1 : 0);
        ini.writeInteger(kReport, QStringLiteral("ShowAdditionalPoints"), Report.ShowAdditionalPoints ? 1 : 0);
    };
    writeReportLists();
    ini.writeBool(kDb, QStringLiteral("DPointEnabled"), DB.DPointEnabled);
    ini.writeString(kDb, QStringLiteral("SQLProvider"), DB.Provider);

    rDownloaderEmail& e = DownloaderEmail;
    ini.writeBool(kEmail, QStringLiteral("SendEmail"), e.SendEmail);
    ini.writeString(kEmail, QStringLiteral("From"), e.From);
    ini.writeString(kEmail, QStringLiteral("Recipients"), joinRecipients(e.Recipients));
    ini.writeInteger(kEmail, QStringLiteral("LastRecipient"), e.LastRecipient);
    ini.writeString(kEmail, QStringLiteral("Subject"), e.Subject);
    ini.writeString(kEmail, QStringLiteral("Body"), e.Body);
    ini.writeBool(kEmail, QStringLiteral("AskName"), e.AskName);
    ini.writeString(kEmail, QStringLiteral("SMTP"), e.SMTP);
    ini.writeInteger(kEmail, QStringLiteral("Port"), e.Port);
    ini.writeBool(kEmail, QStringLiteral("SMTPLogin"), e.SMTPLogin);
    ini.writeString(kEmail, QStringLiteral("UserName"), e.UserName);
    if (e.UserName.isEmpty()) e.UserName = QStringLiteral(" ");
    ini.writeString(kEmail, QStringLiteral("Password"), ScramblePassword(e.Password, e.UserName));

    ini.writeInteger(kReport, QStringLiteral("Statistics"), Report.Statistics ? 1 : 0);
    writeReportLists();
    ini.writeInteger(kDb, QStringLiteral("CopyDBFileOnEnd"), DB.CopyDBFileOnEnd ? 1 : 0);
    ini.writeBool(kBusiness, QStringLiteral("NewLook"), Business.NewLook);
}

}  // namespace qvd
