#pragma once

#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The application executable started as a user would start it, on its own preferences file and
// runtime folder (so it is its own instance), on the offscreen platform, terms accepted.
class AppProcesses {
public:
    AppProcesses()
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Preferences(preferencesPath()).setBool(QStringLiteral("tos_accepted"), true);
    }
    ~AppProcesses()
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString preferencesPath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }
    QString runtimeFolder() const { return m_dir.filePath(QStringLiteral("run")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Starts `mirvanta --preferences <file> arguments...`; its output goes to the test's.
    QProcess* start(const QStringList& arguments, const QString& preferences = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The offscreen platform would still open the X display for GL when it has one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(MIRVANTA_EXECUTABLE),
                       QStringList{QStringLiteral("--preferences"), preferences.isEmpty() ? preferencesPath() : preferences}
                           + arguments);
        process->waitForStarted(10000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // What the file says now, as the next start would read it.
    Preferences stored(const QString& preferences = {}) const
    {
        return Preferences(preferences.isEmpty() ? preferencesPath() : preferences);
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Waits for `process` to end, serving this thread's events meanwhile.
inline bool waitForExit(QProcess* process, int timeoutMs)
{
    return QTest::qWaitFor([process] { return process->state() == QProcess::NotRunning; }, timeoutMs);
}
