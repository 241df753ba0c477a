/*
 * Keeps one merged cookie list from two sources: the rows of the engine's cookie file and the add
 * and remove signals of the cookie store. A signal changes the list at once through rebuild() and
 * also starts timers that lead to a new read of the file. The read runs on a worker thread and
 * comes back in fileRead(), which replaces the file rows and rebuilds the list again. What the
 * store reported wins over what the file holds, and changed() goes out only when the merged list
 * differs.
 */
#include "browser/WebCookieMirror.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QtConcurrent>

#include <algorithm>

namespace {

// A copy caught while the engine wrote is read again after this long, this many times at most.
constexpr auto kUnsettledRetry = std::chrono::milliseconds(500);
constexpr int kUnsettledReads = 5;

}  // namespace

WebCookieMirror::WebCookieMirror(QWebEngineCookieStore* store, const QString& cookieFile, QObject* parent)
    : QObject(parent), m_store(store), m_cookieFile(cookieFile), m_fileUsable(!cookieFile.isEmpty())
{
    for (QTimer* timer : {&m_debounce, &m_settle, &m_retry}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &WebCookieMirror::readFile);
    }
    setRefreshDelays(std::chrono::milliseconds(1000), std::chrono::milliseconds(32000));
    m_retry.setInterval(kUnsettledRetry);
    if (store) {
        connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebCookieMirror::add);
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebCookieMirror::remove);
    }
    // The signals are connected before loadAllCookies(), because the store answers that call
    // through cookieAdded.
    readFile();
    if (store)
        store->loadAllCookies();
}

WebCookieMirror::~WebCookieMirror()
{
    // A read still running finishes on its own; only its result is dropped.
    if (m_reading)
        m_reading->disconnect(this);
}

void WebCookieMirror::setRefreshDelays(std::chrono::milliseconds debounce, std::chrono::milliseconds settle)
{
    m_debounce.setInterval(debounce);
    m_settle.setInterval(settle);
}

WebCookieMirror::Key WebCookieMirror::keyOf(const HttpCookie& cookie)
{
    // The zero byte keeps the parts apart: without it, name "ab" with domain "c" would give the
    // same key as "a" with "bc".
    return cookie.name + '\0' + cookie.domain.toUtf8() + '\0' + cookie.path.toUtf8();
}

void WebCookieMirror::add(const QNetworkCookie& cookie)
{
    const HttpCookie added = HttpCookie::fromNetworkCookie(cookie);
    const Key key = keyOf(added);
    // Dropping the held entry first leaves one report per key, so a changed value replaces the old
    // one.
    m_reported.removeIf([&](const HttpCookie& held) { return keyOf(held) == key; });
    m_reported.append(added);
    m_removed.remove(key);
    rebuild();
    storeChanged();
}

void WebCookieMirror::remove(const QNetworkCookie& cookie)
{
    const Key key = keyOf(HttpCookie::fromNetworkCookie(cookie));
    m_reported.removeIf([&](const HttpCookie& held) { return keyOf(held) == key; });
    // The file may still hold the row, so the key is remembered; otherwise the next rebuild would
    // bring the cookie back.
    m_removed.insert(key);
    rebuild();
    storeChanged();
}

void WebCookieMirror::storeChanged()
{
    if (!m_fileUsable)
        return;
    // Each change restarts the debounce, while the settle timer runs on from the first one. With
    // the default delays, a change every 500 ms holds the debounce off, yet the file is still read
    // after 32 s.
    m_debounce.start();
    if (!m_settle.isActive())
        m_settle.start();
}

void WebCookieMirror::readFile()
{
    if (!m_fileUsable)
        return;
    // One read runs at a time; requests made meanwhile collapse into a single further read.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_readAgain = false;
    m_reading = new QFutureWatcher<WebEngineCookieFile::Snapshot>(this);
    connect(m_reading, &QFutureWatcherBase::finished, this, &WebCookieMirror::fileRead);
    // The path is captured by value, so the worker never touches this object, which may be gone
    // before the read ends.
    m_reading->setFuture(QtConcurrent::run([path = m_cookieFile] { return WebEngineCookieFile::read(path); }));
}

void WebCookieMirror::fileRead()
{
    const WebEngineCookieFile::Snapshot snapshot = m_reading->result();
    // Deleted later because this slot runs inside the watcher's own signal.
    m_reading->deleteLater();
    m_reading = nullptr;
    ++m_fileReads;
    using Outcome = WebEngineCookieFile::Outcome;
    switch (snapshot.outcome) {
    case Outcome::read:
    case Outcome::absent:
        m_unsettledReads = 0;
        m_fromFile = snapshot.persistent;
        m_sessionRows = snapshot.sessionRows;
        {
            // A removal the file already shows needs no keeping any more.
            QSet<Key> stored;
            for (const HttpCookieList* rows : {&m_fromFile, &m_sessionRows}) {
                for (const HttpCookie& cookie : *rows)
                    stored.insert(keyOf(cookie));
            }
            m_removed.removeIf([&](const Key& key) { return !stored.contains(key); });
        }
        if (snapshot.encryptedRows > 0 && !m_loggedFailure) {
            m_loggedFailure = true;
            qWarning("web cookies: %d stored cookies hold only an encrypted value and are not used", snapshot.encryptedRows);
        }
        rebuild();
        break;
    case Outcome::unsettled:
        // The first four unsettled reads in a row each start a retry; the fifth gives up.
        if (++m_unsettledReads < kUnsettledReads) {
            m_retry.start();
        } else {
            // Until the next change: the copy keeps what it read last.
            m_unsettledReads = 0;
            qWarning("web cookies: the cookie file stayed in change (%s)", qUtf8Printable(snapshot.detail));
        }
        break;
    case Outcome::unexpectedSchema:
        qWarning("web cookies: the engine's cookie file is not of a known layout (%s); only the cookies of this run are used",
                 qUtf8Printable(snapshot.detail));
        // Nothing sets this back, so later store changes start no more reads.
        m_fileUsable = false;
        m_fromFile.clear();
        m_sessionRows.clear();
        rebuild();
        break;
    case Outcome::failed:
        if (!m_loggedFailure) {
            m_loggedFailure = true;
            qWarning("web cookies: the cookie file could not be read (%s)", qUtf8Printable(snapshot.detail));
        }
        break;
    }
    // The file may have changed after the finished read passed over it.
    if (m_readAgain)
        readFile();
}

// File rows come first, without those reported or removed in this run, then the reported cookies.
// Session rows are never listed; they only lend their SameSite.
void WebCookieMirror::rebuild()
{
    QSet<Key> reported;
    for (const HttpCookie& cookie : m_reported)
        reported.insert(keyOf(cookie));
    HttpCookieList next;
    for (const HttpCookie& stored : m_fromFile) {
        const Key key = keyOf(stored);
        if (!reported.contains(key) && !m_removed.contains(key))
            next.append(stored);
    }
    for (HttpCookie cookie : m_reported) {
        // For example, a reported "id=2" without SameSite takes it from a stored "id=2" of the
        // same domain and path, but not from a stored "id=1".
        if (cookie.sameSite == HttpCookie::SameSite::unspecified) {
            const Key key = keyOf(cookie);
            // Only a row of the same value: an older row may have had another attribute.
            const auto sameRow = [&](const HttpCookie& stored) { return keyOf(stored) == key && stored.value == cookie.value; };
            auto row = std::find_if(m_fromFile.cbegin(), m_fromFile.cend(), sameRow);
            if (row != m_fromFile.cend()) {
                cookie.sameSite = row->sameSite;
            } else {
                row = std::find_if(m_sessionRows.cbegin(), m_sessionRows.cend(), sameRow);
                if (row != m_sessionRows.cend())
                    cookie.sameSite = row->sameSite;
            }
        }
        next.append(cookie);
    }
    if (next == m_cookies)
        return;
    m_cookies = std::move(next);
    emit changed();
}
