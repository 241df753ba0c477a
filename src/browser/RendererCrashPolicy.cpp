/*
 * Decides from a sliding window of crash times whether a lost page is loaded again, and words the
 * message for when it is not.
 */
#include "browser/RendererCrashPolicy.h"

#include "core/LocalizationManager.h"

bool RendererCrashPolicy::shouldReload(const QDateTime& now)
{
    const QDateTime since = now.addSecs(-qint64(window.count()));
    // A crash exactly 60 seconds old no longer counts. Pruning at each crash also keeps old
    // entries from piling up.
    m_crashes.removeIf([&](const QDateTime& at) { return at <= since; });
    // Every crash counts, also one that was not followed by a reload: a page that the user
    // loads again and that crashes at once is not retried.
    m_crashes.append(now);
    // With crashes at 0, 10, 20 and 30 s the first three give true and the fourth, with a list of
    // 4, false. A crash at 75 s finds only 20 and 30 left and gives true again.
    return m_crashes.size() <= maxReloads;
}

QString RendererCrashPolicy::failureText(Ending ending, int exitCode)
{
    QString reason;
    switch (ending) {
    case Ending::crashed:
        reason = tr3(QStringLiteral("its process crashed"), QStringLiteral("프로세스가 충돌했습니다"), QStringLiteral("プロセスがクラッシュしました"));
        break;
    case Ending::killed:
        reason = tr3(QStringLiteral("its process was killed"), QStringLiteral("프로세스가 강제 종료되었습니다"), QStringLiteral("プロセスが強制終了されました"));
        break;
    case Ending::abnormal:
    case Ending::normal:
        reason = tr3(QStringLiteral("its process ended unexpectedly"), QStringLiteral("프로세스가 예기치 않게 종료되었습니다"),
                     QStringLiteral("プロセスが予期せず終了しました"));
        break;
    }
    const QString code = QString::number(exitCode);
    // The count shown is 4: the three reloads allowed plus the crash that was refused one.
    return tr3(QStringLiteral("This page stopped working %1 times within a minute and is not reloaded again: %2 (code %3).")
                   .arg(QString::number(maxReloads + 1), reason, code),
               QStringLiteral("이 페이지가 1분 안에 %1번 멈춰 더 이상 다시 불러오지 않습니다: %2 (코드 %3).")
                   .arg(QString::number(maxReloads + 1), reason, code),
               QStringLiteral("このページは1分以内に%1回停止したため、再読み込みしません: %2 (コード %3)。")
                   .arg(QString::number(maxReloads + 1), reason, code));
}
