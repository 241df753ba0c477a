#pragma once

#include "browser/BrowserValueTypes.h"
#include "core/WebPlaybackContext.h"

#include <QDialog>

#include <functional>

class QLabel;
class QVBoxLayout;

// The findings of a deep scan: one row per finding with its kind (the same label in every
// language), depth, address and tag, and a Play button for findings that are playable
// web addresses (http and https; not cross-origin frames).
class DeepScanSheet : public QDialog {
    Q_OBJECT
public:
    using PlayMedia = std::function<void(const QUrl& url, const std::optional<WebPlaybackContext>& context)>;
    DeepScanSheet(PlayMedia onPlayMedia, QWidget* parent = nullptr);

    void setResults(const QList<DeepScanItem>& results, bool isScanning);
    QList<QWidget*> rows() const;

private:
    PlayMedia m_onPlayMedia;
    QLabel* m_status = nullptr;
    QVBoxLayout* m_list = nullptr;
};
