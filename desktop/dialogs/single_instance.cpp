#include "desktop/dialogs/single_instance.h"

#include "desktop/core/translation_table.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace qvd {
namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
constexpr int kAnswerWait = 1000;  // ms; the other start runs on this machine

}  // namespace

QString SingleInstance::userServerName() { return QStringLiteral("qvdownload-%1").arg(::getuid()); }

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::otherRunning() const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    const bool connected = socket.waitForConnected(kAnswerWait);
    socket.abort();
    return connected;
}

bool SingleInstance::requestRaise() const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kAnswerWait)) return false;
    socket.write(kRaise);
    const bool sent = socket.waitForBytesWritten(kAnswerWait);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen() {
    if (server_) return server_->isListening();
    if (otherRunning()) return false;
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    if (socket->readLine() == kRaise) emit raiseRequested();
            });
        }
    });
    return server_->listen(serverName_);
}

bool SingleInstance::listening() const { return server_ && server_->isListening(); }

void SingleInstance::close() {
    delete server_;
    server_ = nullptr;
}

QString alreadyRunningMessage() {
    return translateText(QStringLiteral("Program can be launched only once.")) + QLatin1Char('\r') +
           translateText(QStringLiteral("Program QVDownload is already running."));
}

bool refuseSecondStart(SingleInstance& instance, bool runTwiceAllowed,
                       const std::function<void(const QString&)>& showMessage) {
    if (!instance.otherRunning()) {
        instance.listen();
        return false;
    }
    if (runTwiceAllowed) return false;
    if (showMessage) showMessage(alreadyRunningMessage());
    instance.requestRaise();
    return true;
}

}  // namespace qvd
