/*
 * Arms a single-shot timer at construction; if it expires before the reply finishes, the reply is
 * aborted.
 */
#include "platform/ExchangeDeadline.h"

#include <QNetworkReply>

#include <algorithm>
#include <climits>

ExchangeDeadline::ExchangeDeadline(QNetworkReply* reply, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), m_reply(reply)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    // QTimer's interval is an int: a negative limit becomes 0, a huge one stops at INT_MAX.
    m_timer.setInterval(std::chrono::milliseconds(std::clamp<qint64>(limit.count(), 0, INT_MAX)));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_reply || m_reply->isFinished())
            return;
        // Set first, so handlers of the aborted reply already see it.
        m_passed = true;
        // Queued: the abort resumes the waiting caller, which may delete this deadline.
        QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });
    connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    m_timer.start();
}
