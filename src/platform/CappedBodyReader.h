#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkReply;

// Reads the body of one network reply as it arrives and stops the transfer as soon as the body
// passes a cap, so a server that answers without end costs at most the cap (plus Qt's small
// read buffer) in memory or on disk.
//
// - Construct it right after the request is sent, before returning to the event loop. It reads
//   on every readyRead; after the reply finished, call `drain()` once for what is left.
// - Above the cap (a Content-Length above it counts at once) `overCap()` turns true, reading
//   stops and the reply is aborted on the next turn of the event loop (never inside its own
//   signal); the bytes past the cap are never kept. An abort makes the reply finish with
//   OperationCanceledError: callers test `overCap()` and `sinkFailed()` before the error.
// - Without a sink the body collects in memory (`body()`); with one, every piece goes to the
//   sink, and a false return (a failed write) aborts the reply and sets `sinkFailed()`.
// - Main thread (the reply's thread). The reader does not own the reply and outlives it safely.
class CappedBodyReader : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<bool(const QByteArray&)>;

    CappedBodyReader(QNetworkReply* reply, qint64 capBytes, Sink sink = {}, QObject* parent = nullptr);

    // Reads whatever the reply holds now (call after `finished`).
    void drain();

    bool overCap() const { return m_overCap; }
    bool sinkFailed() const { return m_sinkFailed; }
    qint64 received() const { return m_received; }
    qint64 cap() const { return m_cap; }
    const QByteArray& body() const { return m_body; }
    QByteArray takeBody() { return std::move(m_body); }

    // A byte count as people read a limit: "64 MiB", "512 KiB", "100 bytes" (C locale).
    static QString sizeText(qint64 bytes);

    // Qt keeps at most this much unread data per reply while a reader is attached.
    static constexpr qint64 kReadBufferBytes = 1 << 20;

private:
    void take(const QByteArray& piece);
    void stop();

    QPointer<QNetworkReply> m_reply;
    qint64 m_cap;
    Sink m_sink;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_overCap = false;
    bool m_sinkFailed = false;
};
