#include "platform/CappedBodyReader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

CappedBodyReader::CappedBodyReader(QNetworkReply* reply, qint64 capBytes, Sink sink, QObject* parent)
    : QObject(parent), m_reply(reply), m_cap(capBytes), m_sink(std::move(sink))
{
    // Without a bound Qt reads the socket as fast as it can into the reply, whether or not
    // anyone reads the reply.
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QIODevice::readyRead, this, &CappedBodyReader::drain);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_reply)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_cap) {
            m_overCap = true;
            stop();
        }
    });
}

void CappedBodyReader::drain()
{
    while (m_reply && !m_overCap && !m_sinkFailed) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            break;
        // Never more than one byte past the cap: that byte is enough to know it was passed.
        const qint64 room = m_cap - m_received + 1;
        const QByteArray piece = m_reply->read(std::min(available, std::max<qint64>(room, 1)));
        if (piece.isEmpty())
            break;
        take(piece);
    }
}

void CappedBodyReader::take(const QByteArray& piece)
{
    if (m_received + piece.size() > m_cap) {
        m_overCap = true;
        stop();
        return;
    }
    m_received += piece.size();
    if (m_sink) {
        if (!m_sink(piece)) {
            m_sinkFailed = true;
            stop();
        }
        return;
    }
    m_body.append(piece);
}

void CappedBodyReader::stop()
{
    // On a later turn of the event loop: the abort finishes the reply, which resumes whoever
    // waits for it, and that may delete the reply and this reader; neither may happen while
    // the reply is still inside its own readyRead.
    if (m_reply && m_reply->isRunning())
        QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

QString CappedBodyReader::sizeText(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    if (bytes > 0 && bytes % (kib * kib * kib) == 0)
        return QString::number(bytes / (kib * kib * kib)) + QStringLiteral(" GiB");
    if (bytes > 0 && bytes % (kib * kib) == 0)
        return QString::number(bytes / (kib * kib)) + QStringLiteral(" MiB");
    if (bytes > 0 && bytes % kib == 0)
        return QString::number(bytes / kib) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}
