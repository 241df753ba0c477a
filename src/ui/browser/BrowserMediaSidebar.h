#pragma once

#include "browser/BrowserValueTypes.h"
#include "ui/browser/MediaInfoSheet.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class WebBrowserViewModel;

// One row of the detected-media sidebar: the thumbnail, the file name and host, the kind and
// how it was found, the Play and Quick View buttons, and an information button that presents
// the row's media-information sheet (`isInfoPresented`, false at start; closing the sheet
// clears it).
class DetectedMediaRow : public QFrame {
    Q_OBJECT
public:
    DetectedMediaRow(const DetectedMediaItem& item, std::function<void()> onPlay, std::function<void()> onQuickView,
                     QWidget* parent = nullptr);
    // The sheet is the row's own state: it goes with the row.
    ~DetectedMediaRow() override;

    const DetectedMediaItem& item() const { return m_item; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* quickViewButton() const { return m_quickView; }
    QToolButton* infoButton() const { return m_info; }
    bool isInfoPresented() const { return m_isInfoPresented; }
    void setIsInfoPresented(bool presented);
    // The model whose page context the information sheet reads the playlist with.
    void setBrowser(WebBrowserViewModel* browser);
    // The sheet while it is presented.
    MediaInfoSheet* infoSheet() const { return m_infoSheet; }
    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTexts();

    DetectedMediaItem m_item;
    QLabel* m_thumbnail = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_quickView = nullptr;
    QToolButton* m_info = nullptr;
    bool m_isInfoPresented = false;
    QPointer<MediaInfoSheet> m_infoSheet;
    QPointer<WebBrowserViewModel> m_browser;
};

// The detected-media sidebar of the browser window: the header (title, Deep Scan, browser
// settings, Clear while something is listed), the extension filter chips, and the visible
// detected media (after the domain rules and the filters) or the empty state.
class BrowserMediaSidebar : public QWidget {
    Q_OBJECT
public:
    // The optional extensions offered as switchable filters, in this order.
    static const QStringList& optionalMediaExtensions();

    BrowserMediaSidebar(WebBrowserViewModel* browser, QWidget* parent = nullptr);

    // What the rows call.
    std::function<void(const DetectedMediaItem&)> onPlay;
    std::function<void(const DetectedMediaItem&)> onQuickView;
    std::function<void()> onOpenBrowserSettings;

    QList<DetectedMediaRow*> rows() const;
    QToolButton* deepScanButton() const { return m_deepScan; }
    QToolButton* settingsButton() const { return m_settings; }
    QPushButton* clearButton() const { return m_clear; }
    // The switchable chip of `extension` ("mp4" … "mov").
    QPushButton* optionalChip(const QString& extension) const;
    QLabel* emptyState() const { return m_empty; }

    QSize sizeHint() const override { return {280, 400}; }

    // How long after a change in the number of rows the list scrolls to its first row.
    static constexpr int scrollToTopDelay = 150;
    QScrollArea* listScrollArea() const;

    // Turns an optional extension on or off in the model (as drawn when pressed).
    void toggleOptionalExtension(const QString& extension, bool wasOn);

private:
    void rebuildRows();
    void scrollToRow(const QUuid& id);
    void refreshChips();
    void retranslate();

    WebBrowserViewModel* m_browser;
    QLabel* m_title = nullptr;
    QToolButton* m_deepScan = nullptr;
    QToolButton* m_settings = nullptr;
    QPushButton* m_clear = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_scroll = nullptr;
    QLabel* m_empty = nullptr;
    std::optional<qsizetype> m_shownCount;
    QPropertyAnimation* m_scrollAnimation = nullptr;
};
