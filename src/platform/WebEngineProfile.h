#pragma once

#include <QString>

class QWebEngineProfile;

// The one web profile of the browser, shared by every tab: named (Qt's default profile keeps
// nothing on disk), so cookies, local storage and the cache persist between runs under the
// user's data folder ($XDG_DATA_HOME/mirvanta/webengine, else ~/.local/share/...).
//
// - Made on first use on the main thread and owned by the application object; every page
//   must be deleted before the application is (Qt WebEngine's own rule).
// - The storage folder is read from the environment at that first use, so tests point
//   XDG_DATA_HOME at a temporary folder before they make a page.
// - Certificate errors are never accepted, and no remote-debugging port is opened.
namespace WebEngineProfile {

QWebEngineProfile* shared();

// The engine's own cookie store on disk (an SQLite file in the storage folder; see
// WebEngineCookieFile), whether or not it exists yet.
QString cookieFile();

}  // namespace WebEngineProfile
