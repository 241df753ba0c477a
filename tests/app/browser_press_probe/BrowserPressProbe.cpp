// Preloaded into the real executable by a test: once the window is up it presses the top bar's
// Browser button, waits a few seconds (the web engine, had it started as root with its sandbox,
// would have ended the process by then), then prints what the browser area says and lets the
// application run on.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

void printBrowserArea()
{
    QString texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->isVisible() && label->objectName() != QLatin1String("browserBadge") && !label->text().isEmpty())
            texts += label->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('|');
    }
    std::printf("probe-labels %s\nprobe-done\n", texts.toUtf8().constData());
    std::fflush(stdout);
}

void pressBrowserWhenShown()
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() != QLatin1String("browserBadge"))
                continue;
            auto* button = qobject_cast<QToolButton*>(widget->parentWidget());
            if (!button || !button->isVisible())
                continue;
            poll->stop();
            poll->deleteLater();
            std::printf("probe-pressed\n");
            std::fflush(stdout);
            button->click();
            QTimer::singleShot(4000, qApp, printBrowserArea);
            return;
        }
    });
    poll->start(100);
}

void startProbe()
{
    if (qEnvironmentVariableIsSet("MIRVANTA_PRESS_BROWSER"))
        QTimer::singleShot(0, qApp, pressBrowserWhenShown);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
