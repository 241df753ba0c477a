/*
 * Builds a single on-disk profile on first use and returns that same pointer afterwards. Asking
 * for the cookie path creates the profile too.
 */
#include "platform/WebEngineProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace WebEngineProfile {

QWebEngineProfile* shared()
{
    static QWebEngineProfile* profile = [] {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/mirvanta/webengine");
        QDir().mkpath(root);
        // Parented to the application object, which must exist by the first call and deletes the
        // profile.
        auto* p = new QWebEngineProfile(QStringLiteral("mirvanta"), QCoreApplication::instance());
        p->setPersistentStoragePath(root + QStringLiteral("/storage"));
        p->setCachePath(root + QStringLiteral("/cache"));
        p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return p;
    }();
    return profile;
}

QString cookieFile()
{
    return shared()->persistentStoragePath() + QStringLiteral("/Cookies");
}

}  // namespace WebEngineProfile
