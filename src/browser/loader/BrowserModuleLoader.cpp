#include "browser/loader/BrowserModuleLoader.h"

#include "browser/loader/BrowserModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPluginLoader>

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
