#pragma once

#include <QString>
#include <QStringList>

class BrowserModule;

// Finds and loads the browser module once per process. It is looked for beside the executable
// (the build tree), then in ../lib/mirvanta (an installed copy); the first file that exists is
// loaded, with every symbol bound at once, so a module that does not fit the executable fails
// here with the loader's message instead of later in the middle of a call. A loaded module stays
// loaded: the objects it made live until the process ends. Main thread only.
class BrowserModuleLoader {
public:
    // The module, loaded on the first call; null when it cannot be (see `errorString`). As root
    // with the web engine's sandbox on, it is not loaded at all (the engine would end the
    // process as it starts), and the reason says so in the interface language.
    static BrowserModule* module();
    static bool isLoaded();
    // Why the last load failed; empty after a success.
    static QString errorString();
    // The files looked for, in order.
    static QStringList candidatePaths();
    // Loads the module at `path` without keeping it as the process's module; null, with the
    // reason in `error`, when the file is missing, cannot be loaded or is not the module.
    static BrowserModule* load(const QString& path, QString* error);
    // Looks only at `path` from now on (tests, whose executables live elsewhere). Has no effect
    // once the module is loaded.
    static void setModulePath(const QString& path);
};
