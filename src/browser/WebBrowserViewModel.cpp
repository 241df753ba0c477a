/*
 * Holds the browser's tabs, address text, settings, bookmarks and deep scans, and turns the
 * signals of web pages into changes of that state. An ordinary tab starts without a page; when one
 * is needed, the setup starts the engine, applies the settings and connects the signals, in that
 * order, and a popup goes through the same steps. Media detection, domain rules and playback
 * contexts are left to helpers that work on the lists kept here. The active tab is stored as an id
 * and looked up in the tab list. Timers and script answers can arrive after a tab or page has
 * gone, so they carry guarded pointers.
 */
#include "browser/WebBrowserViewModel.h"

#include "browser/CandidateAcceptance.h"
#include "browser/MediaDetector.h"
#include "browser/MediaKey.h"
#include "browser/PlaybackContextSource.h"
#include "browser/RendererCrashPolicy.h"
#include "browser/BrowserBookmarkList.h"
#include "browser/DeepScan.h"
#include "platform/Preferences.h"
#include "platform/WebEngineProfile.h"
#include "platform/WebPage.h"

#include <QJsonArray>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// These keys tie the settings to what is already stored: with a changed key the saved value is no
// longer found and the default applies.
const QString kExtensionsKey = QStringLiteral("browser_enabled_optional_extensions");
const QString kPopupBlockKey = QStringLiteral("browser_popup_block_enabled");
const QString kClearOnCloseKey = QStringLiteral("browser_clear_detected_media_on_tab_close");
const QString kAllowedKey = QStringLiteral("browser_allowed_domains");
const QString kBlockedKey = QStringLiteral("browser_blocked_domains");
const QString kAutoCloseKey = QStringLiteral("browser_auto_close_blocked_popup_tabs");

// The stored array when every element is a text; none otherwise.
std::optional<QStringList> textArray(const QString& key)
{
    // One element that is not a text discards the whole array, so callers fall back to their
    // default instead of working with part of a list. A stored empty array is a valid result and
    // gives an empty list.
    const auto array = Preferences::shared().arrayValue(key);
    if (!array)
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& value : *array) {
        if (!value.isString())
            return std::nullopt;
        texts.append(value.toString());
    }
    return texts;
}

void storeTexts(const QString& key, const QStringList& texts)
{
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    Preferences::shared().setArray(key, array);
}

}  // namespace

WebBrowserViewModel::WebBrowserViewModel(QObject* parent) : QObject(parent)
{
    Preferences& prefs = Preferences::shared();
    m_enabledOptionalExtensions = loadEnabledOptionalExtensions();
    m_isPopupBlockEnabled = prefs.boolOr(kPopupBlockKey, true);
    m_clearDetectedMediaOnTabClose = prefs.boolOr(kClearOnCloseKey, false);
    // The setters store the lists as they are given, so they are normalised again when loaded.
    m_allowedDomains = normalizeDomainList(textArray(kAllowedKey).value_or(QStringList()));
    m_blockedDomains = normalizeDomainList(textArray(kBlockedKey).value_or(QStringList()));
    m_autoCloseBlockedPopupTabs = prefs.boolOr(kAutoCloseKey, false);
    m_urlString = searchHomeURL;
    m_bookmarks = BrowserBookmarkList::load(prefs);
    m_playbackContexts = new PlaybackContextSource(this);
    // The callbacks fetch the tabs and settings at each call, so the detector needs no notice when
    // they change and keeps no copy that could grow stale.
    m_detector = new MediaDetector(
        MediaDetector::Host{
            [this] { return m_tabs; },
            [this] { return m_enabledOptionalExtensions; },
            [this](QUrl mediaURL, QUuid tabID, std::optional<QString> foreignFrameURL) {
                return playbackContext(std::move(mediaURL), tabID, std::move(foreignFrameURL));
            },
        },
        this);
    connect(m_detector, &MediaDetector::allDetectedMediaChanged, this, &WebBrowserViewModel::allDetectedMediaChanged);
    connect(m_detector, &MediaDetector::playlistSniffResultsChanged, this, &WebBrowserViewModel::playlistSniffResultsChanged);

    // From here on there is at least one tab, as `closeTab` refuses the last one. The members are
    // set directly, without signals, because nobody can be connected to this object yet. The tab
    // has no page, so construction does not start the engine.
    BrowserTab* first = makeTab();
    m_tabs.append(first);
    m_activeTabID = first->id();
}

WebBrowserViewModel::~WebBrowserViewModel()
{
    // Timers and tabs are children of this object, but QObject would delete them after the members
    // of this class are destroyed. Deleting them here keeps the members alive for whatever their
    // destruction sets off. A timer that is already gone reads as null, and deleting null does
    // nothing.
    for (const QPointer<QTimer>& timer : std::as_const(m_navigationTimeouts))
        delete timer.data();
    // Pages go before the profile; tabs own their pages.
    qDeleteAll(m_tabs);
}

QSet<QString> WebBrowserViewModel::loadEnabledOptionalExtensions() const
{
    const auto texts = textArray(kExtensionsKey);
    // Defaults apply when nothing usable is stored. A user who switched every optional extension
    // off has an empty array stored and gets an empty set, not the defaults.
    if (!texts)
        return defaultEnabledOptionalExtensions;
    return QSet<QString>(texts->begin(), texts->end());
}

// MARK: - Tabs

BrowserTab* WebBrowserViewModel::activeTab() const
{
    // Because an id is kept instead of a pointer, a tab that has left the list gives null here and
    // not a dangling pointer. Callers must check for null.
    return m_activeTabID ? tab(*m_activeTabID) : nullptr;
}

BrowserTab* WebBrowserViewModel::tab(const QUuid& id) const
{
    // Covers listed tabs; a popup's tab is not found until `adoptPopupTab` has added it.
    for (BrowserTab* candidate : m_tabs) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}

// The caller has to add the tab to `m_tabs` itself; until then lookups by id miss it.
BrowserTab* WebBrowserViewModel::makeTab()
{
    auto* tab = new BrowserTab(false, nullptr, this);
    // The page, and with the first one the engine, is made when the tab is first shown or used.
    tab->setPageSetup([this, tab](WebPage* page) {
        // The settings go on before the signals are connected and before the first load, so the
        // popup policy already holds for the first document.
        startEngine();
        applyTabSettings(page);
        attachPage(tab);
    });
    attachTab(tab);
    return tab;
}

void WebBrowserViewModel::startEngine()
{
    // Runs for each page that is made, not just for the first.
    m_playbackContexts->startCookieCopy(WebEngineProfile::shared()->cookieStore(), WebEngineProfile::cookieFile());
}

void WebBrowserViewModel::applyTabSettings(QWebEnginePage* page) const
{
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // The engine's attribute is the reverse of ours: blocking on means that scripts may not open
    // windows.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !m_isPopupBlockEnabled);
    // Pages may start their media without a click.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

void WebBrowserViewModel::attachTab(BrowserTab* tab)
{
    // The lambda may hold the bare pointer because the tab is the sender: the connection ends when
    // the tab is destroyed.
    connect(tab, &BrowserTab::changed, this, [this, tab] { emit tabChanged(tab); });
}

void WebBrowserViewModel::attachPage(BrowserTab* tab)
{
    WebPage* page = tab->page();
    // The window factory is a stored function, not a connection, so Qt does not cut it off when
    // this object goes. The guarded pointer covers that case, and the null page then returned
    // refuses the window.
    QPointer<WebBrowserViewModel> self(this);
    page->setWindowFactory([self](QWebEnginePage::WebWindowType) -> QWebEnginePage* {
        return self ? self->createPopup() : nullptr;
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] { startNavigationTimeout(page); });
    // A failed load ends the time-out watch too, but leaves the address text and popup tabs alone.
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        cancelNavigationTimeout(page);
        if (ok) {
            // Handling waits for the next turn of the event loop because it can close the tab, and
            // the page is still inside its own signal here. The page may be gone by that turn,
            // hence the guarded pointer.
            QPointer<QWebEnginePage> finished(page);
            QTimer::singleShot(0, this, [this, finished] {
                if (finished)
                    handleNavigationFinished(finished);
            });
        }
    });
    // The tab owns the page, so a page signal may still arrive while the tab is being destroyed;
    // the handlers below test for that before using the tab.
    QPointer<BrowserTab> weakTab(tab);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page, weakTab](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (!weakTab)
                    return;
                // The lookup creates a policy at a tab's first termination, and `closeTab` removes
                // it. The policy chooses between a reload and the failure text, so a tab that is
                // being reloaded shows no failure.
                if (m_crashPolicies[weakTab->id()].shouldReload()) {
                    page->triggerAction(QWebEnginePage::Reload);
                    return;
                }
                using Ending = RendererCrashPolicy::Ending;
                // A status not named here, including a regular exit, counts as normal.
                const Ending ending = status == QWebEnginePage::CrashedTerminationStatus ? Ending::crashed
                    : status == QWebEnginePage::KilledTerminationStatus                 ? Ending::killed
                    : status == QWebEnginePage::AbnormalTerminationStatus               ? Ending::abnormal
                                                                                        : Ending::normal;
                weakTab->setFailure(RendererCrashPolicy::failureText(ending, exitCode));
            });
    // Element full screen: granted only by the window that shows the page; refused otherwise,
    // so the page's player falls back to its frame instead of waiting for an answer for ever.
    connect(page, &QWebEnginePage::fullScreenRequested, this, [this, page, weakTab](QWebEngineFullScreenRequest request) {
        // The handler hears of leaving as well as entering, so the window can follow both. Without
        // a tab or a handler the request counts as not granted.
        const bool granted = weakTab && m_fullScreenHandler && m_fullScreenHandler(weakTab, request.toggleOn());
        // Leaving is accepted whatever the handler said, since refusing would hold the page in
        // full screen.
        if (granted || !request.toggleOn()) {
            request.accept();
            return;
        }
        // Qt 6.4's reject() never reaches the engine, so the page's promise would stay pending:
        // the request is taken and left at once, and the page is back in its frame.
        request.accept();
        // The exit is sent in a later turn, after the engine has been given the acceptance it is
        // meant to undo.
        QPointer<QWebEnginePage> refused(page);
        QTimer::singleShot(0, this, [refused] {
            if (refused)
                refused->triggerAction(QWebEnginePage::ExitFullScreen);
        });
    });
    m_detector->install(tab);
}

// Steps depend on each other here: the tab joins the list before its id becomes active, because
// `activeTab` searches the list and a listener to the change would otherwise get null.
BrowserTab* WebBrowserViewModel::addTab(const std::optional<QUrl>& url)
{
    BrowserTab* tab = makeTab();
    m_tabs.append(tab);
    emit tabsChanged();
    setActiveTabID(tab->id());
    // The address shows at once and does not wait for the load. A tab opened without one gets an
    // empty field, ready for typing.
    setUrlString(url ? url->toString(QUrl::FullyEncoded) : QString());
    if (url)
        load(tab, *url);
    return tab;
}

void WebBrowserViewModel::selectTab(BrowserTab* tab)
{
    if (!tab)
        return;
    // The tab must be in `m_tabs`, or `activeTab` finds nothing for the new id. Text typed but not
    // yet sent is replaced by the selected tab's address.
    setActiveTabID(tab->id());
    setUrlString(tab->currentURL() ? tab->currentURL()->toString(QUrl::FullyEncoded) : QString());
}

void WebBrowserViewModel::closeTab(BrowserTab* tab)
{
    // The last tab stays open, which also guarantees that a neighbour exists to take over below.
    if (!tab || m_tabs.size() <= 1)
        return;
    const qsizetype index = m_tabs.indexOf(tab);
    if (index < 0)
        return;
    // Noted before the list changes, while the active id still names this tab.
    const bool wasActive = m_activeTabID == tab->id();
    if (m_clearDetectedMediaOnTabClose)
        removeDetectedMedia(tab->id());
    m_tabs.removeAt(index);
    m_crashPolicies.remove(tab->id());
    // `hasPage` is asked first because `page()` makes a page for a tab that has none, which would
    // be wasted on a closing tab.
    if (tab->hasPage())
        cancelNavigationTimeout(tab->page());
    emit tabsChanged();
    if (wasActive) {
        // The tab that moves into the gap becomes active, or the new last tab when the closed one
        // was at the end. With three tabs, closing index 1 selects the former third; closing index
        // 2 gives min(2, 1) = 1, its left neighbour.
        BrowserTab* next = m_tabs.at(std::min(index, m_tabs.size() - 1));
        setActiveTabID(next->id());
        setUrlString(next->currentURL() ? next->currentURL()->toString(QUrl::FullyEncoded) : QString());
    }
    // Later, so that a signal of the tab's own page that led here has returned first.
    tab->deleteLater();
}

void WebBrowserViewModel::setActiveTabID(const std::optional<QUuid>& id)
{
    // Signals go out on a real change, so listeners that set the same id again cause no loop.
    if (m_activeTabID == id)
        return;
    m_activeTabID = id;
    emit activeTabChanged();
}

// MARK: - Address field

void WebBrowserViewModel::setUrlString(const QString& text)
{
    // Setting the same text again emits nothing, so an address field bound in both directions does
    // not echo its own edits.
    if (m_urlString == text)
        return;
    m_urlString = text;
    emit urlStringChanged();
}

std::optional<QUrl> WebBrowserViewModel::addressFor(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString address;
    // An address with a scheme is loaded as written, even without a dot ("http://localhost:8080/",
    // "http://[::1]/"); only then is a text without a dot, or with a space, a search.
    if (text.contains(QStringLiteral("://")))
        address = text;
    else if (!text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(' ')))
        address = searchURLPrefix + QString::fromLatin1(QUrl::toPercentEncoding(text));
    else
        address = QStringLiteral("https://") + text;
    // Strict parsing refuses a malformed address instead of repairing it, for instance one with a
    // percent sign that two hex digits do not follow. The caller then loads nothing.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

void WebBrowserViewModel::go()
{
    BrowserTab* tab = activeTab();
    if (!tab)
        return;
    const auto url = addressFor(m_urlString);
    if (!url)
        return;
    // The findings belong to the page being left. They are cleared after the address has proved
    // usable, so a mistyped one costs the user nothing.
    tab->setDeepScanResults({});
    load(tab, *url);
}

void WebBrowserViewModel::navigate(const QUrl& url)
{
    setUrlString(url.toString(QUrl::FullyEncoded));
    // Without an active tab a new one is opened, and setting the same address text again there has
    // no effect.
    if (BrowserTab* tab = activeTab())
        load(tab, url);
    else
        addTab(url);
}

void WebBrowserViewModel::openBlankPage()
{
    BrowserTab* tab = activeTab();
    if (!tab)
        return;
    load(tab, QUrl(QStringLiteral("about:blank")));
    setUrlString(QString());
}

void WebBrowserViewModel::load(BrowserTab* tab, const QUrl& url)
{
    // For a tab without a page this call makes one, running the setup from `makeTab` first. The
    // signals are therefore connected before the load starts.
    tab->page()->load(url);
}

// MARK: - Navigation and popups

void WebBrowserViewModel::startNavigationTimeout(QWebEnginePage* page)
{
    // A page has one timer at most. A new load drops the old one, so the time counts from the
    // latest start.
    cancelNavigationTimeout(page);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The timer can outlive the page. The guarded pointer tells whether the page still exists; the
    // bare pointer then serves as the map's key and is not followed.
    QPointer<QWebEnginePage> watched(page);
    connect(timer, &QTimer::timeout, this, [this, watched, page, timer] {
        // Deletion is put off because this code runs inside the timer's own signal.
        timer->deleteLater();
        if (!watched) {
            m_navigationTimeouts.remove(page);
            return;
        }
        // A page no longer loading keeps its entry until its next start, finish or failure.
        if (!watched->isLoading())
            return;
        // The entry goes before the stop, so a finish signal caused by stopping finds no timer
        // left to cancel.
        m_navigationTimeouts.remove(page);
        watched->triggerAction(QWebEnginePage::Stop);
    });
    m_navigationTimeouts.insert(page, timer);
    timer->start(m_navigationTimeout);
}

void WebBrowserViewModel::cancelNavigationTimeout(QWebEnginePage* page)
{
    // Taking the entry also clears one whose timer is already deleted; the pointer is null then
    // and nothing more is done. Calling this for a page without a timer is harmless.
    const QPointer<QTimer> timer = m_navigationTimeouts.take(page);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

bool WebBrowserViewModel::isWatchingNavigation(QWebEnginePage* page) const
{
    // An entry can remain after its timer has fired, so its presence proves nothing: the timer
    // must also exist and still be running.
    const QPointer<QTimer> timer = m_navigationTimeouts.value(page);
    return timer && timer->isActive();
}

void WebBrowserViewModel::handleNavigationFinished(QWebEnginePage* page)
{
    BrowserTab* finished = nullptr;
    // The page is matched to a listed tab, so a closed tab's page yields none. Tabs without a page
    // are skipped before `page()` could make one for them.
    for (BrowserTab* candidate : std::as_const(m_tabs)) {
        if (candidate->hasPage() && candidate->page() == page) {
            finished = candidate;
            break;
        }
    }
    // Closing takes three things: a popup's tab, the setting switched on and a host on the blocked
    // list. The host is taken from the address where the load ended, so after redirects the last
    // one decides. Ordinary tabs stay open even on a blocked host.
    if (finished && finished->isPopupTab() && m_autoCloseBlockedPopupTabs) {
        const auto host = normalizedHost(page->url());
        if (host && domainMatches(*host, m_blockedDomains)) {
            closeTab(finished);
            return;
        }
    }
    // A page that finishes in the background must not overwrite the address of the tab on show. An
    // empty address leaves the field as it is.
    BrowserTab* active = activeTab();
    if (active && active->hasPage() && active->page() == page && !page->url().isEmpty())
        setUrlString(page->url().toString(QUrl::FullyEncoded));
}

QWebEnginePage* WebBrowserViewModel::createPopup()
{
    // The new window's page: Qt loads the requested address into it once it is returned.
    startEngine();
    // Unlike an ordinary tab, a popup needs its page now, since the engine is waiting for it. The
    // tab made below takes the page, and the signals are connected before it is returned, so its
    // first load is seen.
    auto* page = new WebPage;
    applyTabSettings(page);
    auto* tab = new BrowserTab(true, page, this);
    attachTab(tab);
    attachPage(tab);
    // The tab joins the list in a later turn, after the engine has received the page. Listeners to
    // the tab changes would otherwise run in the middle of the engine's call.
    QPointer<BrowserTab> adopted(tab);
    QTimer::singleShot(0, this, [this, adopted] {
        if (adopted)
            adoptPopupTab(adopted);
    });
    return page;
}

void WebBrowserViewModel::adoptPopupTab(BrowserTab* tab)
{
    // The popup takes the front, and its field stays empty until `handleNavigationFinished` fills
    // in the loaded address.
    m_tabs.append(tab);
    emit tabsChanged();
    setActiveTabID(tab->id());
    setUrlString(QString());
}

// MARK: - Detected media

void WebBrowserViewModel::setIsMediaListVisible(bool visible)
{
    if (m_isMediaListVisible == visible)
        return;
    m_isMediaListVisible = visible;
    emit mediaListVisibleChanged();
}

void WebBrowserViewModel::setAllDetectedMedia(const QList<DetectedMediaItem>& items)
{
    m_detector->setAllDetectedMedia(items);
}

void WebBrowserViewModel::removeDetectedMedia(const QUuid& tabID)
{
    m_detector->removeDetectedMedia(tabID);
}

// MARK: - Settings

void WebBrowserViewModel::setEnabledOptionalExtensions(const QSet<QString>& extensions)
{
    // Like the other settings below, the value is stored even when it equals the current one,
    // which turns a default into a saved choice. The signal goes out on a difference only. The set
    // has no fixed order, so the stored order can vary without meaning anything.
    const bool changed = m_enabledOptionalExtensions != extensions;
    m_enabledOptionalExtensions = extensions;
    storeTexts(kExtensionsKey, QStringList(extensions.begin(), extensions.end()));
    if (changed)
        emit settingsChanged();
}

void WebBrowserViewModel::setIsPopupBlockEnabled(bool enabled)
{
    const bool changed = m_isPopupBlockEnabled != enabled;
    m_isPopupBlockEnabled = enabled;
    Preferences::shared().setBool(kPopupBlockKey, enabled);
    // Open pages receive the policy before the signal goes out, so a listener finds them already
    // in line with the setting.
    applyPopupPolicyToAllTabs();
    if (changed)
        emit settingsChanged();
}

void WebBrowserViewModel::applyPopupPolicyToAllTabs()
{
    // A tab without a page yet is given the policy when its page is made.
    for (BrowserTab* tab : std::as_const(m_tabs)) {
        // Without this test every unused tab would have its page made just to carry a setting.
        if (tab->hasPage())
            tab->page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !m_isPopupBlockEnabled);
    }
}

void WebBrowserViewModel::setClearDetectedMediaOnTabClose(bool enabled)
{
    const bool changed = m_clearDetectedMediaOnTabClose != enabled;
    m_clearDetectedMediaOnTabClose = enabled;
    Preferences::shared().setBool(kClearOnCloseKey, enabled);
    if (changed)
        emit settingsChanged();
}

void WebBrowserViewModel::setAllowedDomains(const QStringList& domains)
{
    // Lists are compared with their order, so a mere reordering counts as a change. The entries
    // are stored as given; normalising them is up to the caller.
    const bool changed = m_allowedDomains != domains;
    m_allowedDomains = domains;
    storeTexts(kAllowedKey, domains);
    if (changed)
        emit settingsChanged();
}

void WebBrowserViewModel::setBlockedDomains(const QStringList& domains)
{
    // The allowed list is not touched here. Keeping a domain out of both lists at once is the work
    // of `moveDomain` and `renameDomain`.
    const bool changed = m_blockedDomains != domains;
    m_blockedDomains = domains;
    storeTexts(kBlockedKey, domains);
    if (changed)
        emit settingsChanged();
}

void WebBrowserViewModel::setAutoCloseBlockedPopupTabs(bool enabled)
{
    // Takes effect when a popup's page next finishes loading; popups already showing a blocked
    // host stay open until then.
    const bool changed = m_autoCloseBlockedPopupTabs != enabled;
    m_autoCloseBlockedPopupTabs = enabled;
    Preferences::shared().setBool(kAutoCloseKey, enabled);
    if (changed)
        emit settingsChanged();
}

// MARK: - Hosts and domains

std::optional<QString> WebBrowserViewModel::normalizedHost(const std::optional<QUrl>& url) { return DomainRules::normalizedHost(url); }
std::optional<QString> WebBrowserViewModel::normalizeDomain(const QString& text) { return DomainRules::normalizeDomain(text); }
QStringList WebBrowserViewModel::normalizeDomainList(const QStringList& domains) { return DomainRules::normalizeDomainList(domains); }
bool WebBrowserViewModel::domainMatches(const QString& host, const QStringList& domains) { return DomainRules::domainMatches(host, domains); }

// MARK: - Media detection

void WebBrowserViewModel::handleScriptMessage(BrowserTab* tab, const QString& name, const QJsonValue& body)
{
    m_detector->handleScriptMessage(tab, name, body);
}

QCoro::Task<> WebBrowserViewModel::handleDetectedMedia(BrowserTab* tab, QString src, QString type, QString source,
                                                       std::optional<QString> poster, std::optional<QString> foreignFrameURL)
{
    // This is a plain function that passes on the detector's own task, so awaiting it waits for
    // the detector without a second coroutine in between.
    return m_detector->handleDetectedMedia(tab, std::move(src), std::move(type), std::move(source), std::move(poster),
                                           std::move(foreignFrameURL));
}

void WebBrowserViewModel::recordDetectedMedia(const QUrl& url, const QString& type,
                                              DetectedMediaItem::DetectionSource source, BrowserTab* tab,
                                              const std::optional<QString>& poster, const QUuid& tabID,
                                              const std::optional<QString>& foreignFrameURL)
{
    m_detector->recordDetectedMedia(url, type, source, tab, poster, tabID, foreignFrameURL);
}

QString WebBrowserViewModel::mediaKey(const QUrl& url) { return MediaKey::of(url); }

void WebBrowserViewModel::clearDetectedMedia()
{
    m_detector->clearDetectedMedia();
}

// MARK: - Acceptance and sniffing

QString WebBrowserViewModel::pathExtension(const QUrl& url) { return MediaKey::pathExtension(url); }

QSet<QString> WebBrowserViewModel::allowedMediaExtensions() const
{
    // The default extensions belong to the result whatever the user has chosen; the setting can
    // add to them but not remove any.
    return defaultMediaExtensions | m_enabledOptionalExtensions;
}

bool WebBrowserViewModel::acceptsMediaCandidate(const QUrl& url, const QString& type,
                                                DetectedMediaItem::DetectionSource source,
                                                const std::optional<QUrl>& pageURL) const
{
    return m_detector->acceptsMediaCandidate(url, type, source, pageURL);
}

bool WebBrowserViewModel::isSocialVideoCandidate(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                                                 const std::optional<QUrl>& pageURL)
{
    return CandidateAcceptance::isSocialVideoCandidate(url, type, source, pageURL);
}
bool WebBrowserViewModel::isSocialVideoHost(const std::optional<QString>& host) { return CandidateAcceptance::isSocialVideoHost(host); }
bool WebBrowserViewModel::isDirectVideoURL(const QUrl& url) { return CandidateAcceptance::isDirectVideoURL(url); }
bool WebBrowserViewModel::urlTextMentionsExtension(const QString& extension, const QString& text)
{
    return CandidateAcceptance::urlTextMentionsExtension(extension, text);
}
bool WebBrowserViewModel::shouldSniffPlaylist(const QUrl& url, const QString& type) { return CandidateAcceptance::shouldSniffPlaylist(url, type); }

QCoro::Task<bool> WebBrowserViewModel::sniffPlaylistIfNeeded(QUrl url, QString type, QUuid tabID,
                                                             std::optional<QString> foreignFrameURL)
{
    return m_detector->sniffPlaylistIfNeeded(std::move(url), std::move(type), tabID, std::move(foreignFrameURL));
}

QCoro::Task<bool> WebBrowserViewModel::sniffPlaylist(QUrl url, std::optional<WebPlaybackContext> context)
{
    // Called on the class and not on `m_detector`, so the caller has to supply the playback
    // context.
    return MediaDetector::sniffPlaylist(std::move(url), std::move(context));
}

// MARK: - Playback context

HttpCookieList WebBrowserViewModel::allCookies() const
{
    return m_playbackContexts->allCookies();
}

QCoro::Task<std::optional<QString>> WebBrowserViewModel::readUserAgent(QWebEnginePage* page)
{
    return PlaybackContextSource::readUserAgent(page);
}

QCoro::Task<std::optional<WebPlaybackContext>> WebBrowserViewModel::playbackContext(QUrl mediaURL,
                                                                                   std::optional<QUuid> tabID,
                                                                                   std::optional<QString> foreignFrameURL)
{
    // No id means the active tab. An id whose tab has closed gives a null tab and does not fall
    // back to the active one, which would pair the media with another page's context.
    return m_playbackContexts->contextFor(tabID ? tab(*tabID) : activeTab(), std::move(mediaURL), std::move(foreignFrameURL));
}

QCoro::Task<std::optional<WebPlaybackContext>> WebBrowserViewModel::playbackContext(const DetectedMediaItem& item)
{
    // Uses the tab and frame recorded with the item, so the answer does not depend on which tab is
    // in front now.
    return playbackContext(item.url, item.tabID, item.foreignFrameURL);
}

// MARK: - Favourites

QString WebBrowserViewModel::defaultBookmarkTitle(const QUrl& url) const
{
    const BrowserTab* active = activeTab();
    if (active && !active->title().isEmpty() && active->currentURL() == url)
        return active->title();
    if (!url.host().isEmpty())
        return url.host();
    return url.toString(QUrl::FullyEncoded);
}

void WebBrowserViewModel::sortAndSaveBookmarks()
{
    // Sorting comes first so that the stored order equals the one shown. It moves elements, so
    // iterators into the list must not be used afterwards.
    BrowserBookmarkList::sort(m_bookmarks);
    BrowserBookmarkList::save(Preferences::shared(), m_bookmarks);
    emit bookmarksChanged();
}

bool WebBrowserViewModel::addBookmark(const QString& title, const QString& urlString)
{
    const auto url = BrowserBookmarkList::normalizedBookmarkURL(urlString);
    if (!url)
        return false;
    QString name = title.trimmed();
    if (name.isEmpty())
        name = defaultBookmarkTitle(*url);
    // An address already in the list keeps its entry, id and creation time and just gets the new
    // title, so adding a page twice leaves one bookmark.
    auto existing = std::find_if(m_bookmarks.begin(), m_bookmarks.end(), [&](const BrowserBookmark& b) { return b.url == *url; });
    if (existing != m_bookmarks.end())
        existing->title = name;
    else
        m_bookmarks.append(BrowserBookmark{QUuid::createUuid(), name, *url, QDateTime::currentDateTimeUtc()});
    sortAndSaveBookmarks();
    return true;
}

bool WebBrowserViewModel::updateBookmark(const QUuid& id, const QString& title, const QString& urlString)
{
    // Found by id, because the address may be the very thing that changes. An unknown id gives
    // false and alters nothing.
    auto bookmark = std::find_if(m_bookmarks.begin(), m_bookmarks.end(), [&](const BrowserBookmark& b) { return b.id == id; });
    if (bookmark == m_bookmarks.end())
        return false;
    // Checked before any field is written, so a refused address leaves the bookmark whole, title
    // included.
    const auto url = BrowserBookmarkList::normalizedBookmarkURL(urlString);
    if (!url)
        return false;
    QString name = title.trimmed();
    if (name.isEmpty())
        name = defaultBookmarkTitle(*url);
    bookmark->title = name;
    bookmark->url = *url;
    sortAndSaveBookmarks();
    return true;
}

void WebBrowserViewModel::deleteBookmark(const QUuid& id)
{
    // Removal keeps the order of the rest, so no new sort is needed. An unknown id removes
    // nothing, yet the list is still saved and the signal sent.
    m_bookmarks.erase(std::remove_if(m_bookmarks.begin(), m_bookmarks.end(), [&](const BrowserBookmark& b) { return b.id == id; }),
                      m_bookmarks.end());
    BrowserBookmarkList::save(Preferences::shared(), m_bookmarks);
    emit bookmarksChanged();
}

std::optional<BrowserBookmark> WebBrowserViewModel::currentPageBookmark() const
{
    const BrowserTab* active = activeTab();
    if (!active || !active->currentURL())
        return std::nullopt;
    // The whole address must be equal: a different query or fragment is another page. The first
    // match in list order is returned.
    for (const BrowserBookmark& bookmark : m_bookmarks) {
        if (bookmark.url == *active->currentURL())
            return bookmark;
    }
    return std::nullopt;
}

// MARK: - Domain rules

DomainRules::Status WebBrowserViewModel::domainStatus(const QString& host) const
{
    return DomainRules::domainStatus(host, m_allowedDomains, m_blockedDomains);
}

void WebBrowserViewModel::moveDomain(const QString& text, bool toAllowed)
{
    const auto domain = normalizeDomain(text);
    if (!domain)
        return;
    // Works on a copy, as the setter compares the new list with the member to find out whether it
    // changed.
    QStringList other = toAllowed ? m_blockedDomains : m_allowedDomains;
    other.removeAll(*domain);
    // The other list is written even when nothing left it; a blocked parent domain stays.
    if (toAllowed)
        setBlockedDomains(other);
    else
        setAllowedDomains(other);
    // The domain leaves one list before it enters the other, so a listener to the first signal
    // sees it in neither, not in both. Allowing `b.com` with `b.com` blocked and `a.com` allowed
    // first empties the blocked list, then adds `b.com` beside `a.com`. If it is already in the
    // target list, that list is not written.
    QStringList target = toAllowed ? m_allowedDomains : m_blockedDomains;
    if (target.contains(*domain))
        return;
    target.append(*domain);
    target = normalizeDomainList(target);
    if (toAllowed)
        setAllowedDomains(target);
    else
        setBlockedDomains(target);
}

void WebBrowserViewModel::allowDomain(const QString& text) { moveDomain(text, true); }
void WebBrowserViewModel::blockDomain(const QString& text) { moveDomain(text, false); }

void WebBrowserViewModel::removeAllowedDomain(const QString& entry)
{
    // The entry is compared as written, without normalising, so it must be passed exactly as the
    // list holds it. An entry that is not there changes nothing.
    QStringList list = m_allowedDomains;
    list.removeAll(entry);
    setAllowedDomains(list);
}

void WebBrowserViewModel::removeBlockedDomain(const QString& entry)
{
    QStringList list = m_blockedDomains;
    list.removeAll(entry);
    setBlockedDomains(list);
}

bool WebBrowserViewModel::renameDomain(const QString& from, const QString& to, bool inAllowed)
{
    // The new name is checked before anything is removed, so an unusable one keeps the old entry.
    const auto domain = normalizeDomain(to);
    if (!domain)
        return false;
    QStringList own = inAllowed ? m_allowedDomains : m_blockedDomains;
    QStringList other = inAllowed ? m_blockedDomains : m_allowedDomains;
    // `from` need not be present; the call then simply adds `to`. If both are the same domain, it
    // is removed here and added back below.
    own.removeAll(from);
    other.removeAll(*domain);
    own.append(*domain);
    own = normalizeDomainList(own);
    // The opposite list is written first, so no listener finds the new name in both lists.
    if (inAllowed) {
        setBlockedDomains(other);
        setAllowedDomains(own);
    } else {
        setAllowedDomains(other);
        setBlockedDomains(own);
    }
    return true;
}

bool WebBrowserViewModel::renameAllowedDomain(const QString& from, const QString& to) { return renameDomain(from, to, true); }
bool WebBrowserViewModel::renameBlockedDomain(const QString& from, const QString& to) { return renameDomain(from, to, false); }

bool WebBrowserViewModel::matchesEnabledMediaFilters(const QUrl& url, const QString& type) const
{
    return DomainRules::matchesEnabledMediaFilters(url, type, m_enabledOptionalExtensions);
}

QList<DetectedMediaItem> WebBrowserViewModel::visibleDetectedMedia() const
{
    // The rules are applied on reading and the detected items themselves stay. Unblocking a domain
    // or enabling an extension therefore brings hidden items back without a new detection.
    return DomainRules::visibleDetectedMedia(allDetectedMedia(), m_allowedDomains, m_blockedDomains, m_enabledOptionalExtensions);
}

QList<WebBrowserViewModel::DomainSummary> WebBrowserViewModel::domainSummaries() const
{
    // A tab without an address still adds an entry, one without a value, so the list has as many
    // entries as there are tabs.
    QList<std::optional<QUrl>> tabURLs;
    for (const BrowserTab* tab : m_tabs)
        tabURLs.append(tab->currentURL());
    const BrowserTab* active = activeTab();
    return DomainRules::domainSummaries(tabURLs, allDetectedMedia(), active ? active->currentURL() : std::nullopt,
                                        m_allowedDomains, m_blockedDomains);
}

// MARK: - Deep scan

void WebBrowserViewModel::setIsDeepScanVisible(bool visible)
{
    if (m_isDeepScanVisible == visible)
        return;
    m_isDeepScanVisible = visible;
    emit deepScanVisibleChanged();
}

void WebBrowserViewModel::setDeepScanning(bool scanning)
{
    if (m_isDeepScanning == scanning)
        return;
    m_isDeepScanning = scanning;
    emit deepScanningChanged();
}

void WebBrowserViewModel::runDeepScan()
{
    BrowserTab* tab = activeTab();
    if (!tab)
        return;
    setDeepScanning(true);
    // Numbers rise with each scan. They tell the answer of one scan from the time-out of another,
    // and later show which of two results is newer.
    const quint64 scan = ++m_lastDeepScan;
    m_pendingDeepScans.insert(scan);
    // The engine keeps the callback until the script answers, which can be after this object is
    // gone, so it tests the guarded pointer before calling.
    QPointer<WebBrowserViewModel> self(this);
    QPointer<QWebEnginePage> page(tab->page());
    tab->page()->runJavaScript(DeepScan::script(), QWebEngineScript::MainWorld, [self, page, scan](const QVariant& result) {
        if (self)
            self->finishDeepScan(scan, result, page);
    });
    // A page that never answers (hung, or gone without a word) must not leave the scan running.
    QTimer::singleShot(m_deepScanTimeout, this, [this, scan] { finishDeepScan(scan, QVariant(), {}); });
}

// The arguments are taken by value because the coroutine is suspended while parsing, when
// references to the caller's values could be dead. Its callers do not await it: a QCoro task
// starts running when it is called.
QCoro::Task<> WebBrowserViewModel::finishDeepScan(quint64 scan, QVariant result, QPointer<QWebEnginePage> page)
{
    // Each scan is finished once: by its answer or by its time-out, whichever comes first.
    if (!m_pendingDeepScans.remove(scan))
        co_return;
    // Gives the active tab if it still shows the scanned page, else null. The time-out passes a
    // null page, so it skips the parsing and goes straight to the end.
    const auto showsPage = [this, &page] {
        BrowserTab* active = activeTab();
        return page && active && active->hasPage() && active->page() == page ? active : nullptr;
    };
    if (showsPage()) {
        // Addresses of media already found are copied here on the main thread, so the worker does
        // not read the detector's list. They are compared in fully encoded form.
        QSet<QString> detected;
        for (const DetectedMediaItem& item : allDetectedMedia())
            detected.insert(item.url.toString(QUrl::FullyEncoded));
        // A page can hold tens of thousands of findings: they are read off the main thread.
        QPointer<WebBrowserViewModel> self(this);
        // The worker captures copies and not `this`, so it can finish even if the view model is
        // deleted meanwhile.
        QFuture<std::optional<QList<DeepScanItem>>> parsing =
            QtConcurrent::run([result, detected] { return DeepScan::parseResult(result, detected); });
        // Other events run during this wait and may delete this object, so the test below must
        // come before any use of a member.
        const std::optional<QList<DeepScanItem>> items = co_await parsing;
        if (!self)
            co_return;
        // Asked again because the user may have changed or closed the tab while the result was
        // parsed.
        BrowserTab* active = showsPage();
        // Parsing can end out of order. If scan 3 was applied first, scan 2 fails 2 > 3 and its
        // older findings are dropped.
        if (items && active && scan > m_lastAppliedDeepScan) {
            m_lastAppliedDeepScan = scan;
            active->setDeepScanResults(*items);
        }
    }
    // The scan is over before the sheet shows, so it never opens on "Scanning...".
    setDeepScanning(false);
    // The sheet opens even when the scan timed out, its result could not be read or its page was
    // left, so the user's request gets a visible end.
    setIsDeepScanVisible(true);
}
