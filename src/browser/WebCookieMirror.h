#pragma once

#include "platform/HttpCookie.h"
#include "platform/WebEngineCookieFile.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>

class QNetworkCookie;
class QWebEngineCookieStore;

// A copy of the browser profile's cookies: the cookies the engine stored in earlier runs, read
// from its cookie file (WebEngineCookieFile) with their real SameSite, and the cookies the store
// reports while it runs (its added and removed signals; Qt WebEngine 6.4 reports no stored cookie
// and no SameSite).
//
// - The file is read when the copy starts and again after the store reports a change (once the
//   changes pause for `debounce`, and once more `settle` after the first change, by when the
//   engine has written its batch: it writes the file every 30 s or so). A copy caught while the
//   engine wrote is read again shortly, a few times. A file of another layout is logged once and
//   no longer read: the copy then holds only what the store reports, as without a file.
// - A reported cookie replaces the file's cookie of the same name, domain and path (the store
//   reports the newer state). It takes the SameSite of the file's row with the same name,
//   domain, path and value; without one it stays unspecified (counted as Lax by the requests).
// - A cookie the store removes leaves the copy, and a later read of a file that the engine has
//   not yet rewritten does not bring it back, until the store reports it again (the removal is
//   kept until a read of the file no longer holds the cookie).
// - Order: the file's cookies first, in its row order, then the reported ones in the order the
//   store handed them over. A cookie added again moves to the end.
// Main thread only.
class WebCookieMirror : public QObject {
    Q_OBJECT
public:
    // `cookieFile`: the profile's cookie file ("<storage>/Cookies"); empty for a profile that
    // keeps nothing on disk.
    explicit WebCookieMirror(QWebEngineCookieStore* store, const QString& cookieFile = {}, QObject* parent = nullptr);
    ~WebCookieMirror() override;

    const HttpCookieList& cookies() const { return m_cookies; }

    void setRefreshDelays(std::chrono::milliseconds debounce, std::chrono::milliseconds settle);
    // The reads of the file that have ended so far (with any outcome), for the tests.
    int fileReads() const { return m_fileReads; }

signals:
    void changed();

private:
    using Key = QByteArray;  // name, domain and path
    static Key keyOf(const HttpCookie& cookie);

    void add(const QNetworkCookie& cookie);
    void remove(const QNetworkCookie& cookie);
    void storeChanged();
    void readFile();
    void fileRead();
    void rebuild();

    QPointer<QWebEngineCookieStore> m_store;
    QString m_cookieFile;
    bool m_fileUsable = false;
    HttpCookieList m_fromFile;
    HttpCookieList m_sessionRows;
    HttpCookieList m_reported;
    QSet<Key> m_removed;
    HttpCookieList m_cookies;

    QTimer m_debounce;
    QTimer m_settle;
    QTimer m_retry;
    int m_unsettledReads = 0;
    bool m_readAgain = false;
    bool m_loggedFailure = false;
    int m_fileReads = 0;
    QFutureWatcher<WebEngineCookieFile::Snapshot>* m_reading = nullptr;
};
