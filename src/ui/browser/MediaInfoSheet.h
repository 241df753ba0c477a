#pragma once

#include "browser/BrowserValueTypes.h"
#include "ui/browser/MediaInfoPlaylist.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QFormLayout;
class QLabel;
class QPushButton;
class WebBrowserViewModel;

// The media-information sheet of a detected-media row: what is known of the stream (its
// address, host, reported type, how and when it was found, its poster), every text in the
// interface language and redrawn when that changes. For an HLS stream it reads the playlist as
// it opens, with the page's context from `browser` (as Quick View and Download do), and adds
// what it holds (MediaInfoPlaylist); a failed read shows its reason there. Nothing is read for
// other kinds, nor without a browser model. Closing the sheet stops the read.
class MediaInfoSheet : public QDialog {
    Q_OBJECT
public:
    explicit MediaInfoSheet(const DetectedMediaItem& item, WebBrowserViewModel* browser = nullptr, QWidget* parent = nullptr);
    ~MediaInfoSheet() override;

    const DetectedMediaItem& item() const { return m_item; }
    // The value shown for the detection source (the tests read it).
    QLabel* sourceValue() const { return m_source; }
    // Label texts and value texts, in the order shown.
    QList<QPair<QString, QString>> lines() const;
    // Whether a playlist read was started and has ended.
    bool readsPlaylist() const { return m_readsPlaylist; }
    bool hasPlaylistSummary() const { return m_playlist.has_value(); }

private:
    void retranslate();
    void showPlaylist();
    QCoro::Task<> readPlaylist(QPointer<WebBrowserViewModel> browser);

    DetectedMediaItem m_item;
    QLabel* m_title = nullptr;
    QFormLayout* m_form = nullptr;
    QLabel* m_source = nullptr;
    QPushButton* m_close = nullptr;
    int m_itemRows = 0;
    bool m_readsPlaylist = false;
    std::optional<MediaInfoPlaylist::Summary> m_playlist;
    std::shared_ptr<WebContextFetch::Cancellation> m_cancellation = std::make_shared<WebContextFetch::Cancellation>();
};
