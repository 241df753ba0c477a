#pragma once

#include "core/WebPlaybackContext.h"
#include "platform/MediaPlayer.h"

#include <QtPlugin>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DownloadManagerViewModel;
class QObject;
class QUrl;
class QWidget;
class WebBrowserViewModel;

// The browser as the rest of the player reaches it. The browser (its model, window, sheets and
// settings pane, everything that includes Qt WebEngine) is a shared library of its own that
// BrowserModuleLoader loads with its first use, so a run that never opens the browser never maps
// the web engine. On this side the model is an opaque pointer: only the calls below cross.
//
// The module takes the platform layers and process-wide instances (Preferences,
// LocalizationManager, the network session) from the executable that loads it, so it shares
// them rather than holding copies. Main thread only.
class BrowserModule {
public:
    using PlayMedia = std::function<void(const QUrl& url, const std::optional<WebPlaybackContext>& context)>;

    virtual ~BrowserModule() = default;

    // A browser model owned by `parent`. It reads its settings from the preferences; the web
    // engine starts only with its first page.
    virtual WebBrowserViewModel* createModel(QObject* parent) = 0;
    // The browser window over `model`: streams chosen in it go to `onPlayMedia`, its settings
    // button to `onOpenSettings`; previews play with `previewConfig`.
    virtual QWidget* createBrowserView(WebBrowserViewModel* model, DownloadManagerViewModel* downloads,
                                       PlayMedia onPlayMedia, std::function<void()> onOpenSettings,
                                       const MediaPlayer::Config& previewConfig, QWidget* parent) = 0;
    // Loads the address field's text when there is no active tab or it shows no page yet.
    virtual void loadAddressIfActiveTabShowsNoPage(WebBrowserViewModel* model) = 0;
    // How many media the browser's sidebar would list now (the detected ones that pass the
    // filters and domain rules); `changed` runs, while `context` lives, whenever that may change.
    virtual qsizetype visibleDetectedMediaCount(WebBrowserViewModel* model) = 0;
    virtual void watchVisibleDetectedMedia(WebBrowserViewModel* model, QObject* context,
                                           std::function<void()> changed) = 0;
    // The active tab's playback context for `mediaURL` (its cookies, user agent and address).
    virtual QCoro::Task<std::optional<WebPlaybackContext>> playbackContext(WebBrowserViewModel* model,
                                                                           QUrl mediaURL) = 0;
    // The settings window's Browser pane over `model`.
    virtual QWidget* createSettingsPane(WebBrowserViewModel* model, QWidget* parent) = 0;
};

// The application's browser model: made, with the module loaded, on the first call; null when
// the module cannot be loaded.
using BrowserModelSource = std::function<WebBrowserViewModel*()>;

#define MIRVANTA_BROWSER_MODULE_IID "org.mirvanta.BrowserModule/1"
Q_DECLARE_INTERFACE(BrowserModule, MIRVANTA_BROWSER_MODULE_IID)
