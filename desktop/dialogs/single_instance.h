#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace qvd {

// One running program per user: the first start listens on a local socket
// named after the user; a later start finds it there and asks it to bring
// its main window to the front.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket's name for this user.
    static QString userServerName();

    explicit SingleInstance(QString serverName = userServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another start of the program answers on the name.
    bool otherRunning() const;
    // Asks the other start to raise and activate its main window; true when
    // the request was delivered.
    bool requestRaise() const;
    // Listens on the name, taking over a socket a crashed start left behind.
    // False while another start answers there.
    bool listen();
    bool listening() const;
    // Frees the name before this start ends, so that a start made now (the
    // program starting itself again) is not taken for a second one.
    void close();

signals:
    // Another start asked for the main window.
    void raiseRequested();

private:
    QString serverName_;
    QLocalServer* server_ = nullptr;
};

// The message a second start shows: "Program can be launched only once.", a
// carriage return, "Program QVDownload is already running.", both translated.
QString alreadyRunningMessage();

// The rule at start: while another start runs and running twice is not
// allowed, shows the message, asks the other start to come to the front and
// returns true (this start then ends). Otherwise returns false; the first
// start listens for later ones.
bool refuseSecondStart(SingleInstance& instance, bool runTwiceAllowed,
                       const std::function<void(const QString&)>& showMessage);

}  // namespace qvd
