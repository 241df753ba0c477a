#pragma once

#include "browser/BrowserValueTypes.h"
#include "core/WebPlaybackContext.h"

#include <QDialog>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The findings of a deep scan: one row per finding with its kind (the same label in every
// language), depth, address and tag, and a Play button for findings that are playable web
// addresses (http and https; not cross-origin frames). A row of depth choices ("All", then each
// depth found) limits the list to one frame depth (`filterDepth`, none at start); the status
// line says "Scanning..." while the scan runs and how many were found once it is done. The owner
// hands it new values whenever the findings or the scan state change.
class DeepScanSheet : public QDialog {
    Q_OBJECT
public:
    using PlayMedia = std::function<void(const QUrl& url, const std::optional<WebPlaybackContext>& context)>;
    DeepScanSheet(PlayMedia onPlayMedia, QWidget* parent = nullptr);

    void setResults(const QList<DeepScanItem>& results, bool isScanning);
    QList<QWidget*> rows() const;
    QLabel* statusLabel() const { return m_status; }
    const QList<DeepScanItem>& results() const { return m_results; }
    bool isScanning() const { return m_isScanning; }

    std::optional<int> filterDepth() const { return m_filterDepth; }
    void setFilterDepth(std::optional<int> depth);
    // The depth choice for `depth` (none: "All"), while it is offered.
    QPushButton* depthButton(std::optional<int> depth) const;
    // The depth choices offered, in order ("All" first).
    const QList<QPushButton*>& depthButtons() const { return m_depthButtons; }

private:
    void rebuild();
    void retranslate();

    PlayMedia m_onPlayMedia;
    QList<DeepScanItem> m_results;
    bool m_isScanning = false;
    std::optional<int> m_filterDepth;
    QLabel* m_status = nullptr;
    QHBoxLayout* m_depths = nullptr;
    QList<QPushButton*> m_depthButtons;
    QVBoxLayout* m_list = nullptr;
    QPushButton* m_close = nullptr;
};
