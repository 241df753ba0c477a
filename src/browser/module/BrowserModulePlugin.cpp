/*
 * Carries the calls of BrowserModule over to the browser's own classes, which code outside the
 * module sees only as opaque pointers. The plugin keeps no state: createModel makes the model, and
 * the other calls take that model back as an argument and either ask it directly or build a widget
 * over it.
 */
#include "browser/module/BrowserModulePlugin.h"

#include "browser/WebBrowserViewModel.h"
#include "ui/browser/BrowserContainerView.h"
#include "ui/settings/BrowserSettingsPane.h"

BrowserModulePlugin::BrowserModulePlugin(QObject* parent) : QObject(parent) {}

WebBrowserViewModel* BrowserModulePlugin::createModel(QObject* parent)
{
    return new WebBrowserViewModel(parent);
}

QWidget* BrowserModulePlugin::createBrowserView(WebBrowserViewModel* model, DownloadManagerViewModel* downloads,
                                                PlayMedia onPlayMedia, std::function<void()> onOpenSettings,
                                                const MediaPlayer::Config& previewConfig, QWidget* parent)
{
    return new BrowserContainerView(model, downloads, std::move(onPlayMedia), std::move(onOpenSettings), previewConfig,
                                    parent);
}

void BrowserModulePlugin::loadAddressIfActiveTabShowsNoPage(WebBrowserViewModel* model)
{
    // No tab and a tab without an address count alike; a tab that already has an address is left
    // as it is.
    BrowserTab* tab = model->activeTab();
    if (!tab || !tab->currentURL())
        model->go();
}

qsizetype BrowserModulePlugin::visibleDetectedMediaCount(WebBrowserViewModel* model)
{
    return model->visibleDetectedMedia().size();
}

void BrowserModulePlugin::watchVisibleDetectedMedia(WebBrowserViewModel* model, QObject* context,
                                                    std::function<void()> changed)
{
    // Found media, the extension filters and the domain rules all change the visible list.
    QObject::connect(model, &WebBrowserViewModel::allDetectedMediaChanged, context, changed);
    // Both connections end when `context` or the model is destroyed. Each holds its own copy of
    // `changed`, so an action that emits both signals runs it twice.
    QObject::connect(model, &WebBrowserViewModel::settingsChanged, context, changed);
}

QCoro::Task<std::optional<WebPlaybackContext>> BrowserModulePlugin::playbackContext(WebBrowserViewModel* model,
                                                                                    QUrl mediaURL)
{
    return model->playbackContext(std::move(mediaURL), std::nullopt);
}

QWidget* BrowserModulePlugin::createSettingsPane(WebBrowserViewModel* model, QWidget* parent)
{
    return new BrowserSettingsPane(model, parent);
}
