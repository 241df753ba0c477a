#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>

// When a tab whose page lost its renderer is reloaded: at most `maxReloads` times within
// `window`. A page that kills its renderer while loading would otherwise load for ever (CPU
// and network); past the limit the tab shows its failure until the user loads something.
// One per tab. Main thread only.
class RendererCrashPolicy {
public:
    static constexpr int maxReloads = 3;
    static constexpr std::chrono::seconds window{60};

    // Records a crash at `now`; true when the page is to be reloaded once more.
    bool shouldReload(const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The failure text of a tab that is no longer reloaded, in the current language; `status`
    // names how the renderer ended (crashed, killed, ended abnormally) and `exitCode` its code.
    enum class Ending { normal, abnormal, crashed, killed };
    static QString failureText(Ending ending, int exitCode);

private:
    QList<QDateTime> m_crashes;
};
