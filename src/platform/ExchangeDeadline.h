#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

// A limit on the whole of one network exchange, from now until the reply finishes, whatever
// the traffic (Qt's transfer timeout only measures time without any byte moving, so a server
// that sends a byte now and then never trips it). When the limit passes the reply is aborted
// and `passed()` turns true; the reply then finishes with OperationCanceledError, which the
// caller reports as a time-out. Main thread; the deadline does not own the reply.
class ExchangeDeadline : public QObject {
    Q_OBJECT
public:
    ExchangeDeadline(QNetworkReply* reply, std::chrono::milliseconds limit, QObject* parent = nullptr);

    bool passed() const { return m_passed; }

private:
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_passed = false;
};
