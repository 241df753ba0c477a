#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// One running application per preferences file: a later start hands its files and addresses
// to the running one and ends, so two processes never write the same store.
//
// Contract:
// - The channel is a local socket in the user's runtime folder (XDG_RUNTIME_DIR, else Qt's
//   private fallback), named after the preferences file: a test or a tool with its own
//   preferences file is its own instance. The socket is made accessible to its user only, and
//   both ends check that the peer runs as the same user (SO_PEERCRED) before trusting it.
// - `start()` decides under a lock file, so two starts at once never both become the running
//   one; a socket left by a crashed process is removed.
// - The message is one line of JSON, {"urls": [...]} of absolute file, http or https URLs; the
//   running one answers "ok" once it has emitted `urlsReceived`, and only then does the later
//   start end. A connection that sends more than 1 MiB, or not a whole line within 10 s, is
//   dropped.
// - Main thread only; the Q(Core)Application must exist.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,     // listening: this process is the running application
        HandedOver,  // the running application took the URLs: end this process
        Failed,      // a running application exists but did not answer
        Standalone,  // no private runtime folder: runs without the channel
    };

    // The socket of the application using `preferencesPath` (absolute); empty when the user has
    // no private runtime folder.
    static QString serverPath(const QString& preferencesPath);

    explicit SingleInstance(const QString& serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role start(const QList<QUrl>& urls);

signals:
    // URLs another start handed over (already checked to be file, http or https).
    void urlsReceived(const QList<QUrl>& urls);

private:
    bool handOver(const QList<QUrl>& urls, QString* error);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
};
