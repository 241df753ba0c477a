#pragma once

class QNetworkAccessManager;
class QObject;

// The one network access manager of the application's own requests (probes, playlist
// fetches); the download manager owns its own.
//
// - Made on first use, on the thread that first calls `shared()` (call it from the main thread
//   only), and deleted as the application object is destroyed, before its children are; a
//   request still running then is aborted.
// - It keeps no cookies: its cookie jar is never filled or read, because every request sets
//   exactly the cookies that belong to its URL (and rebuilds them at each redirect hop).
// - It follows no redirect by itself (ManualRedirectPolicy) for the same reason.
namespace NetworkSession {

QNetworkAccessManager& shared();

// A new manager set up the same way (no cookie jar, manual redirects), owned by `parent`:
// the download manager's own connection.
QNetworkAccessManager* makeManager(QObject* parent);

}  // namespace NetworkSession
