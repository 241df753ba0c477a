#include "browser/loader/BrowserModuleLoader.h"

#include "browser/loader/BrowserModule.h"
#include "core/LocalizationManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPluginLoader>

#include <unistd.h>

namespace {
struct LoaderState {
    QString modulePath;
    QString error;
    BrowserModule* module = nullptr;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

// A loaded module stays for the whole run (the browser's objects and their vtables live in it),
// so its loader and root object are never deleted. They are kept here, in storage that outlives
// every static destructor, so that what the process holds to the end is still reachable then.
struct LoadedModule {
    QPluginLoader* loader = nullptr;
    QObject* root = nullptr;
};
QList<LoadedModule>& loadedModules()
{
    static auto* loaded = new QList<LoadedModule>;
    return *loaded;
}

const QString kModuleFile = QStringLiteral(MIRVANTA_BROWSER_MODULE_FILE);

// The web engine ends the whole process when it starts as root with its sandbox on; it is off
// only by the variable, the engine's flags or the application's own arguments.
bool engineWouldRefuseToStart()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' ')).contains(noSandbox)
        && !QCoreApplication::arguments().contains(noSandbox);
}
}

QStringList BrowserModuleLoader::candidatePaths()
{
    if (!state().modulePath.isEmpty())
        return {state().modulePath};
    const QDir folder(QCoreApplication::applicationDirPath());
    return {folder.filePath(kModuleFile),
            QDir::cleanPath(folder.filePath(QStringLiteral("../lib/mirvanta/") + kModuleFile))};
}

void BrowserModuleLoader::setModulePath(const QString& path)
{
    state().modulePath = path;
}

bool BrowserModuleLoader::isLoaded()
{
    return state().module != nullptr;
}

QString BrowserModuleLoader::errorString()
{
    return state().error;
}

BrowserModule* BrowserModuleLoader::load(const QString& path, QString* error)
{
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("The browser module %1 was not found.").arg(path);
        return nullptr;
    }
    // Never unloaded: the browser's objects and their vtables live in it.
    auto* loader = new QPluginLoader(path);
    loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    QObject* root = loader->instance();
    auto* module = qobject_cast<BrowserModule*>(root);
    if (!module) {
        *error = root ? QStringLiteral("%1 is not the browser module.").arg(path) : loader->errorString();
        delete loader;
        return nullptr;
    }
    loadedModules().append({loader, root});
    error->clear();
    return module;
}

BrowserModule* BrowserModuleLoader::module()
{
    LoaderState& s = state();
    if (s.module)
        return s.module;
    if (engineWouldRefuseToStart()) {
        s.error = tr3(QStringLiteral("The web engine does not run as the root user with its sandbox. Start the player as "
                                     "a normal user."),
                      QStringLiteral("웹 엔진은 샌드박스를 켠 채로 root 사용자로 실행할 수 없습니다. 일반 사용자로 "
                                     "플레이어를 시작하세요."),
                      QStringLiteral("ウェブエンジンはサンドボックスを有効にしたまま root ユーザーでは動作しません。"
                                     "通常のユーザーでプレーヤーを起動してください。"));
        qWarning("The web browser is not started: %s", qPrintable(s.error));
        return nullptr;
    }
    const QStringList paths = candidatePaths();
    QString path = paths.first();
    for (const QString& candidate : paths) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    s.module = load(path, &s.error);
    if (!s.module)
        qWarning("The web browser cannot be loaded: %s", qPrintable(s.error));
    return s.module;
}
