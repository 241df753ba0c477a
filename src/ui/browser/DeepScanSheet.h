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
//
// A page can hold any number of media elements: at most `kMaxRows` rows are shown (the first
// ones of the chosen depth), and the status then says how many of how many. The rows are
// rebuilt only when the findings or the depth change, not when the scan state does, and are
// added `kRowsPerPass` at a time, one pass of the event loop after another (`rows` has those
// added so far).
class DeepScanSheet : public QDialog {
    Q_OBJECT
public:
    using PlayMedia = std::function<void(const QUrl& url, const std::optional<WebPlaybackContext>& context)>;
    DeepScanSheet(PlayMedia onPlayMedia, QWidget* parent = nullptr);

    static constexpr int kMaxRows = 500;
    static constexpr int kRowsPerPass = 25;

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
    void rebuildRows();
    void appendRows(quint64 generation);
    void retranslate();

    PlayMedia m_onPlayMedia;
    QList<DeepScanItem> m_results;
    bool m_isScanning = false;
    std::optional<int> m_filterDepth;
    // How many findings the chosen depth has (the rows show at most kMaxRows of them).
    qsizetype m_matching = 0;
    // The findings the rows show, and which list they belong to.
    QList<DeepScanItem> m_rowResults;
    qsizetype m_builtRows = 0;
    quint64 m_rowsGeneration = 0;
    QLabel* m_status = nullptr;
    QHBoxLayout* m_depths = nullptr;
    QList<QPushButton*> m_depthButtons;
    QVBoxLayout* m_list = nullptr;
    QPushButton* m_close = nullptr;
};
