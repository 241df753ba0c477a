// A process that writes the preferences file over and over until it is killed: the tests kill
// it at random moments to see what a killed write leaves behind.
#include "platform/Preferences.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    Preferences prefs(QString::fromLocal8Bit(argv[1]));
    const QString payload(4096, QLatin1Char('p'));
    for (qint64 i = 0;; ++i) {
        prefs.setInteger(QStringLiteral("counter"), i);
        prefs.setString(QStringLiteral("payload"), payload);
        if (!prefs.sync())
            return 1;
        if (i == 0) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
}
