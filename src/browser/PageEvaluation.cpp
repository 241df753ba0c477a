/*
 * Turns the callback of runJavaScript into a value that a coroutine can await: the callback stores
 * the result and emits finished, which ends the wait.
 */
#include "browser/PageEvaluation.h"

#include "platform/SignalWait.h"

#include <QWebEnginePage>

#include <utility>

QCoro::Task<std::optional<QVariant>> PageEvaluation::evaluate(QWebEnginePage* page, QString script, quint32 worldId,
                                                              std::chrono::milliseconds timeout)
{
    if (!page)
        co_return std::nullopt;
    // The waiter lives in this frame; the page's callback reaches it only while it exists.
    PageEvaluation waiter;
    QPointer<PageEvaluation> target(&waiter);
    // Ends the wait at once, with no result, when the page dies before it answers.
    connect(page, &QObject::destroyed, &waiter, &PageEvaluation::finished);
    page->runJavaScript(script, worldId, [target](const QVariant& value) {
        if (!target)
            return;
        if (value.isValid())
            target->m_result = value;
        target->m_done = true;
        emit target->finished();
    });
    // An answer given before this point has already emitted its signal; waiting for it then would
    // last the whole timeout.
    if (!waiter.m_done) {
        SignalWait wait(&waiter, &PageEvaluation::finished, timeout);
        co_await std::move(wait);
    }
    co_return waiter.m_result;
}
