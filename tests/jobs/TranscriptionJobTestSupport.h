#pragma once

#include "jobs/TranscriptionChunkScheduler.h"
#include "jobs/TranscriptionJobPipeline.h"
#include "jobs/TranscriptionViewModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

// Helpers of the transcription job tests.
namespace TranscriptionJobTestSupport {

// Runs the event loop until `done` holds or the time is up; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// Lets the event loop run for a while (for work that must not happen).
inline void settle(int ms) { waitUntil([] { return false; }, ms); }

inline bool waitForStatus(const TranscriptionViewModel& model, TranscriptionJob::JobStatus status, int timeoutMs = 60000)
{
    return waitUntil([&] { return model.currentJob() && model.currentJob()->status == status; }, timeoutMs);
}

// The console's lines without their time stamps (continuation lines of a message stay as they are).
inline QStringList messages(const TranscriptionViewModel& model)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList lines = model.consoleLogText().split(u'\n');
    if (model.consoleLogText().isEmpty())
        return {};
    for (QString& line : lines)
        line.remove(stamp);
    return lines;
}

// Calls `action` once, when a console line beginning with `prefix` is written.
inline void onceOnLog(TranscriptionViewModel& model, const QString& prefix, std::function<void()> action, bool* fired)
{
    QObject::connect(&model, &TranscriptionViewModel::consoleLogTextChanged, &model, [&model, prefix, action, fired] {
        if (*fired)
            return;
        const QStringList lines = messages(model);
        if (!lines.isEmpty() && lines.last().startsWith(prefix)) {
            *fired = true;
            action();
        }
    });
}

}  // namespace TranscriptionJobTestSupport
