/*
 * Decides at startup whether this process becomes the running application or gives its URLs to one
 * that already is. start() takes the lock, tries handOver() as a client, and opens a QLocalServer
 * on the same path only when nobody listens there. In the running process accept() takes in
 * connections, and readFrom() parses the line, emits urlsReceived and then writes the answer that
 * handOver() in the other process is blocking on. The client half uses blocking waits, while the
 * server half needs a running event loop.
 */
#include "app/SingleInstance.h"

#include "app/MirvantaApp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxMessage = 1024 * 1024;
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 15000;
constexpr int kReadMs = 10000;
const QByteArray kAnswer = "ok\n";

// Whether the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

}  // namespace

QString SingleInstance::serverPath(const QString& preferencesPath)
{
    // Qt makes (or checks) the folder as owned by the user and 0700, and refuses one that is not.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QFileInfo folder(runtime);
    if (!folder.isDir() || folder.isSymLink() || folder.ownerId() != ::geteuid())
        return {};
    // Hashing turns a path of any length, slashes included, into 16 hex digits, which keeps the
    // name short enough for the length limit of Unix socket paths. The path is made absolute
    // first, so a relative and a full spelling of it give the same name.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(preferencesPath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    return folder.absoluteFilePath() + QStringLiteral("/mirvanta-") + QString::fromLatin1(key);
}

SingleInstance::SingleInstance(const QString& serverPath, QObject* parent) : QObject(parent), m_path(serverPath) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QList<QUrl>& urls)
{
    if (m_path.isEmpty())
        return Role::Standalone;
    // Held until this function returns, so between the failed connection attempt and listen() no
    // other start can open a server whose socket file removeServer() would then delete.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(kAnswerMs)) {
        qWarning("mirvanta: another start holds %s.lock", qPrintable(m_path));
        return Role::Failed;
    }
    // handOver() has three outcomes: true, false with an empty error (no listener, so go on and
    // listen) and false with a text (a listener exists, so its socket must stay).
    QString error;
    if (handOver(urls, &error))
        return Role::HandedOver;
    if (!error.isEmpty()) {
        qWarning("mirvanta: the running application did not take the files: %s", qPrintable(error));
        return Role::Failed;
    }
    // Nobody listens: whatever socket file is there was left by a process that ended.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qWarning("mirvanta: cannot listen on %s: %s", qPrintable(m_path), qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return Role::Standalone;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::Primary;
}

bool SingleInstance::handOver(const QList<QUrl>& urls, QString* error)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kConnectMs))
        return false;  // nobody listens; not an error
    if (!peerIsThisUser(socket)) {
        *error = QStringLiteral("the socket belongs to another user");
        return false;
    }
    QJsonArray list;
    for (const QUrl& url : urls)
        list.append(url.toString(QUrl::FullyEncoded));
    // Compact JSON escapes line breaks inside strings, so the appended newline is the only one and
    // marks the end for canReadLine() at the receiver.
    QByteArray message = QJsonDocument(QJsonObject{{QStringLiteral("urls"), list}}).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        *error = socket.errorString();
        return false;
    }
    QByteArray answer;
    while (answer.size() < kAnswer.size()) {
        // Buffered bytes are checked first, since waitForReadyRead() waits for new data. If "ok"
        // comes before its newline, one pass takes 2 bytes and the next asks for 3 - 2 = 1.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(kAnswerMs)) {
            *error = QStringLiteral("no answer");
            return false;
        }
        answer.append(socket.read(kAnswer.size() - answer.size()));
    }
    if (answer != kAnswer) {
        *error = QStringLiteral("an unexpected answer");
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(kReadMs, socket, [socket] { socket->abort(); });
        // The line may have arrived before readyRead was connected, and no further signal need
        // come for it.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessage)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessage);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    QStringList texts;
    for (const QJsonValue& value : document.object().value(QStringLiteral("urls")).toArray()) {
        if (value.isString() && value.toString().contains(QStringLiteral("://")))
            texts.append(value.toString());
    }
    // The same rule as the command line: file, http and https only.
    const QList<QUrl> urls = MirvantaApp::urlsFromArguments(texts, QDir::rootPath());
    // One message per connection: later data must not emit URLs again.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // A slot of urlsReceived may run an event loop in which the socket is closed and deleted, so
    // it is checked before the answer is written.
    QPointer<QLocalSocket> guard(socket);
    emit urlsReceived(urls);
    if (!guard)
        return;
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
}
