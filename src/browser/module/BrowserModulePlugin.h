/*
 * Declares the plugin's root object, through which the loader reaches the browser.
 * QPluginLoader::instance() creates it as a QObject, and the loader then casts it with
 * qobject_cast to BrowserModule, which works because the class names that interface in
 * Q_INTERFACES. QObject has to stay the first base class, as moc requires. The loader keeps the
 * object for the whole run, so a model made by it can rely on its code staying mapped.
 */
#pragma once

#include "browser/loader/BrowserModule.h"

#include <QObject>

// The browser module's entry: the one object the loader asks for, making the browser's objects.
class BrowserModulePlugin : public QObject, public BrowserModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MIRVANTA_BROWSER_MODULE_IID)
    Q_INTERFACES(BrowserModule)
public:
    explicit BrowserModulePlugin(QObject* parent = nullptr);

    WebBrowserViewModel* createModel(QObject* parent) override;
    QWidget* createBrowserView(WebBrowserViewModel* model, DownloadManagerViewModel* downloads, PlayMedia onPlayMedia,
                               std::function<void()> onOpenSettings, const MediaPlayer::Config& previewConfig,
                               QWidget* parent) override;
    void loadAddressIfActiveTabShowsNoPage(WebBrowserViewModel* model) override;
    qsizetype visibleDetectedMediaCount(WebBrowserViewModel* model) override;
    void watchVisibleDetectedMedia(WebBrowserViewModel* model, QObject* context, std::function<void()> changed) override;
    QCoro::Task<std::optional<WebPlaybackContext>> playbackContext(WebBrowserViewModel* model, QUrl mediaURL) override;
    QWidget* createSettingsPane(WebBrowserViewModel* model, QWidget* parent) override;
};
