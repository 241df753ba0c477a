/*
 * Passes one cancel on to every tracked reply through a signal connection.
 */
#include "platform/CancelToken.h"

#include <QNetworkReply>

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    // Set before the emit, so a slot that calls `cancel` again returns at once.
    m_cancelled = true;
    emit cancelled();
}

void CancelToken::track(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (m_cancelled) {
        reply->abort();
        return;
    }
    QPointer<QNetworkReply> guarded(reply);
    connect(this, &CancelToken::cancelled, reply, [guarded] {
        if (guarded)
            guarded->abort();
    });
}
