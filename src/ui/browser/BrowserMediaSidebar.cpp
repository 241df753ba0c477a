/*
 * Lists the media streams found on the open pages, one row per stream, under a header and two
 * lines of file-type chips. The browser model owns the data: its signals lead to rebuildRows,
 * which reads the visible items afresh and matches them by id against the rows on screen. A click
 * on an optional chip writes a new set of extensions to the model, and the chips and rows are
 * redrawn when the model reports changed settings. Play and Quick View clicks travel from a row
 * through callbacks the sidebar's owner may set. Posters load in a coroutine that can outlast its
 * row.
 */
#include "ui/browser/BrowserMediaSidebar.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "ui/browser/HorizontalScrollStrip.h"
#include "ui/browser/MediaInfoSheet.h"
#include "ui/browser/MediaThumbnailLoader.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QHash>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Picks one of three looks. alwaysOn wins over on, and its sheet also names QLabel because the
// fixed chips are labels, not buttons.
QString chipStyle(bool alwaysOn, bool on)
{
    if (alwaysOn)
        return QStringLiteral("QLabel, QPushButton { color: #0a84ff; background: rgba(10,132,255,36); border: none; border-radius: 9px; padding: 3px 7px; font-size: 10px; font-weight: 500; }");
    // The transparent 1px border takes the same room as the visible border of the off look, so
    // switching a chip does not change its frame size.
    if (on)
        return QStringLiteral("QPushButton { color: #28a745; background: rgba(52,199,89,36); border: 1px solid transparent; border-radius: 9px; padding: 3px 7px; font-size: 10px; font-weight: 500; }");
    return QStringLiteral("QPushButton { color: palette(placeholder-text); background: transparent; border: 1px solid rgba(128,128,128,77); border-radius: 9px; padding: 3px 7px; font-size: 10px; }");
}

// The poster in the label's device pixels, so a high-density screen shows it sharp.
void showPoster(QLabel* label, const QImage& image)
{
    // At a ratio of 2, a label 100 points wide gets a pixmap up to 200 pixels wide; the aspect
    // ratio is kept, so one side may fall short of the label.
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image).scaled(label->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Without the ratio, that 200-pixel pixmap would be drawn 200 points wide and overflow the
    // label.
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
}

// Parameters, not lambda captures: the coroutine outlives the caller's frame.
QCoro::Task<> loadPoster(QPointer<QLabel> label, QUrl poster)
{
    // The row may be deleted while this waits. The QPointer is then null and the image is dropped;
    // an empty result leaves the placeholder text in place.
    const auto image = co_await MediaThumbnailLoader::shared().image(poster);
    if (label && image)
        showPoster(label, *image);
}

}  // namespace

// MARK: - Row

DetectedMediaRow::DetectedMediaRow(const DetectedMediaItem& item, std::function<void()> onPlay,
                                   std::function<void()> onQuickView, QWidget* parent)
    : QFrame(parent), m_item(item)
{
    setObjectName(QStringLiteral("detectedMediaRow"));
    setFrameShape(QFrame::StyledPanel);
    m_thumbnail = new QLabel(this);
    m_thumbnail->setObjectName(QStringLiteral("thumbnail"));
    m_thumbnail->setFixedSize(MediaThumbnailLoader::kThumbnailSize);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    m_thumbnail->setStyleSheet(QStringLiteral("background: rgba(0,0,0,40); border-radius: 4px;"));
    // The placeholder is the suffix of the path alone, so "/v/clip.mp4?x=a.ts" gives "MP4". A path
    // without a suffix gives the play sign.
    const QString extension = QFileInfo(item.url.path()).suffix().toLower();
    m_thumbnail->setText(extension.isEmpty() ? QStringLiteral("▶") : extension.toUpper());
    if (item.posterURL) {
        // The poster, once: from the cache when it is there, else fetched (failures keep the
        // placeholder).
        const QUrl poster = *item.posterURL;
        // A cached poster is drawn at once, so a row that is built again does not flash its
        // placeholder first.
        if (const auto cached = MediaThumbnailLoader::shared().cachedImage(poster)) {
            showPoster(m_thumbnail, *cached);
        } else {
            // The returned task is dropped on purpose: a QCoro coroutine starts on the call and
            // runs on without it.
            loadPoster(QPointer<QLabel>(m_thumbnail), poster);
        }
    }
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("name"));
    // The text comes from the address, so anything that looks like markup in it must show as plain
    // characters.
    m_name->setTextFormat(Qt::PlainText);
    const QString fileName = item.url.fileName();
    // The uncut text lives in this property because fitTexts overwrites the label's own text. An
    // address ending in a slash has no file name and shows whole.
    m_name->setProperty("fullText", fileName.isEmpty() ? item.url.toDisplayString() : fileName);
    m_name->setToolTip(item.url.toDisplayString());
    // An explicit minimum replaces the one QLabel derives from its text; otherwise a long name
    // would keep the row from getting narrower.
    m_name->setMinimumWidth(1);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("play"));
    m_quickView = new QPushButton(this);
    m_quickView->setObjectName(QStringLiteral("quickView"));
    // Without a focus policy a click leaves the keyboard focus where it was, for example in the
    // page.
    for (QPushButton* button : {m_play, m_quickView}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_info = new QToolButton(this);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setText(QStringLiteral("ⓘ"));
    m_info->setAutoRaise(true);
    m_info->setFocusPolicy(Qt::NoFocus);
    connect(m_info, &QToolButton::clicked, this, [this] { setIsInfoPresented(true); });
    connect(m_play, &QPushButton::clicked, this, [onPlay] { if (onPlay) onPlay(); });
    connect(m_quickView, &QPushButton::clicked, this, [onQuickView] { if (onQuickView) onQuickView(); });

    // The buttons under the thumbnail and the texts, so a narrow sidebar keeps them whole;
    // the texts are cut with "…" (the tooltip has the whole address).
    m_detail->setMinimumWidth(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    auto* top = new QHBoxLayout;
    top->addWidget(m_thumbnail, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(m_info, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_quickView);
    buttons->addWidget(m_play);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    column->addLayout(top);
    column->addLayout(buttons);
    // Must come last: it fills the detail label and the buttons, then fits the texts, so all of
    // these widgets have to exist.
    retranslate();
}

DetectedMediaRow::~DetectedMediaRow()
{
    // The sheet's parent is the window, not this row, so it would stay open after the row is gone.
    // Disconnecting first keeps its finished signal from calling back into a row that is being
    // destroyed.
    if (m_infoSheet) {
        m_infoSheet->disconnect(this);
        m_infoSheet->close();
    }
}

void DetectedMediaRow::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitTexts();
}

// Cuts from the stored full text each time, not from what the label shows, so characters come back
// when the row gets wider. Runs after each resize and after each change of the detail text.
void DetectedMediaRow::fitTexts()
{
    for (QLabel* label : {m_name, m_detail}) {
        const QString full = label->property("fullText").toString();
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->contentsRect().width()));
    }
}

// Call this before the information sheet can open, since the sheet is given this pointer.
// rebuildRows does so right after creating a row.
void DetectedMediaRow::setBrowser(WebBrowserViewModel* browser)
{
    m_browser = browser;
}

void DetectedMediaRow::setIsInfoPresented(bool presented)
{
    // Closing the sheet emits finished, which calls this method again with false. As the flag is
    // set before the sheet is opened or closed, that second call ends here.
    if (m_isInfoPresented == presented)
        return;
    m_isInfoPresented = presented;
    if (presented) {
        m_infoSheet = new MediaInfoSheet(m_item, m_browser, window());
        // The sheet deletes itself when closed, so each opening builds a new one. open() does not
        // block, which is why the flag is reset through finished.
        m_infoSheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_infoSheet, &QDialog::finished, this, [this] { setIsInfoPresented(false); });
        m_infoSheet->open();
    } else if (m_infoSheet) {
        m_infoSheet->close();
    }
}

void DetectedMediaRow::retranslate()
{
    // The name label is left alone, as it comes from the address; the source's display name is
    // read again with each call. Setting the property changes nothing on screen until fitTexts
    // copies it.
    const QString host = m_item.url.host();
    m_detail->setProperty("fullText", host + QStringLiteral(" · ") + DetectedMediaItem::displayName(m_item.source));
    fitTexts();
    m_play->setText(QStringLiteral("▶ ") + tr3(QStringLiteral("Play"), QStringLiteral("재생"), QStringLiteral("再生")));
    m_quickView->setText(tr3(QStringLiteral("Quick View"), QStringLiteral("빠른 보기"), QStringLiteral("クイックビュー")));
    m_info->setToolTip(tr3(QStringLiteral("Media Information"), QStringLiteral("미디어 정보"), QStringLiteral("メディア情報")));
}

// MARK: - Sidebar

const QStringList& BrowserMediaSidebar::optionalMediaExtensions()
{
    // The order here is the order of the chips on screen. The extension is also the key that ties
    // a chip to the model's enabled set.
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mpd"), QStringLiteral("ts"),
                                        QStringLiteral("flv"), QStringLiteral("mkv"), QStringLiteral("mov")};
    return extensions;
}

BrowserMediaSidebar::BrowserMediaSidebar(WebBrowserViewModel* browser, QWidget* parent) : QWidget(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("detectedMediaSidebar"));
    setMinimumWidth(220);
    setMaximumWidth(400);

    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_deepScan = new QToolButton(this);
    m_deepScan->setObjectName(QStringLiteral("deepScan"));
    m_deepScan->setText(QStringLiteral("👁"));
    m_deepScan->setAutoRaise(true);
    m_settings = new QToolButton(this);
    m_settings->setObjectName(QStringLiteral("browserSettings"));
    m_settings->setText(QStringLiteral("⚙"));
    m_settings->setAutoRaise(true);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setFlat(true);
    for (QWidget* control : std::initializer_list<QWidget*>{m_deepScan, m_settings, m_clear})
        control->setFocusPolicy(Qt::NoFocus);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_deepScan);
    header->addWidget(m_settings);
    header->addWidget(m_clear);

    auto* fixedRow = new QHBoxLayout;
    fixedRow->setSpacing(5);
    // Sorted here, so the fixed chips stand in alphabetical order whatever order the model's
    // collection has.
    QStringList always(WebBrowserViewModel::defaultMediaExtensions.begin(), WebBrowserViewModel::defaultMediaExtensions.end());
    always.sort();
    for (const QString& extension : always) {
        auto* chip = new QLabel(QStringLiteral("✓ ") + extension, this);
        chip->setObjectName(QStringLiteral("fixedChip"));
        chip->setStyleSheet(chipStyle(true, true));
        fixedRow->addWidget(chip);
    }
    fixedRow->addStretch(1);
    // The optional chips in one row, in the list's order; where the sidebar is narrower than
    // the row, the row scrolls sideways (as the favourites bar does) rather than cut a chip.
    auto* optionalChips = new QWidget;
    optionalChips->setObjectName(QStringLiteral("optionalChips"));
    auto* optionalRow = new QHBoxLayout(optionalChips);
    optionalRow->setContentsMargins(0, 0, 0, 0);
    optionalRow->setSpacing(5);
    auto* optionalStrip = new HorizontalScrollStrip(this);
    optionalStrip->setObjectName(QStringLiteral("optionalChipStrip"));
    optionalStrip->setWidget(optionalChips);
    for (const QString& extension : optionalMediaExtensions()) {
        auto* chip = new QPushButton(optionalChips);
        chip->setObjectName(QStringLiteral("chip_") + extension);
        chip->setProperty("extension", extension);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setCursor(Qt::PointingHandCursor);
        // The state is read from the model at the time of the click, not from the chip's look. The
        // click does not restyle the chip; refreshChips does that on settingsChanged.
        connect(chip, &QPushButton::clicked, this, [this, extension] {
            toggleOptionalExtension(extension, m_browser->enabledOptionalExtensions().contains(extension));
        });
        m_chips.append(chip);
        optionalRow->addWidget(chip);
    }
    optionalRow->addStretch(1);
    auto* chips = new QVBoxLayout;
    chips->setContentsMargins(12, 0, 12, 6);
    chips->setSpacing(5);
    chips->addLayout(fixedRow);
    chips->addWidget(optionalStrip);

    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setSpacing(6);
    // This stretch stays the last item for good: it pushes the rows to the top, and rebuildRows
    // counts on it when it empties the list.
    m_list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Rows take the sidebar's width; they never scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_listHost);
    m_scroll = scroll;
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addLayout(chips);
    column->addWidget(divider);
    // The list and the empty label have the same stretch, and rebuildRows shows one of them at a
    // time, so each fills the same space.
    column->addWidget(scroll, 1);
    column->addWidget(m_empty, 1);

    connect(m_deepScan, &QToolButton::clicked, m_browser, &WebBrowserViewModel::runDeepScan);
    connect(m_settings, &QToolButton::clicked, this, [this] { if (onOpenBrowserSettings) onOpenBrowserSettings(); });
    connect(m_clear, &QPushButton::clicked, m_browser, &WebBrowserViewModel::clearDetectedMedia);
    connect(m_browser, &WebBrowserViewModel::allDetectedMediaChanged, this, &BrowserMediaSidebar::rebuildRows);
    // The extensions decide the look of the chips and can change which finds are visible, so both
    // are refreshed.
    connect(m_browser, &WebBrowserViewModel::settingsChanged, this, [this] {
        refreshChips();
        rebuildRows();
    });
    connect(m_browser, &WebBrowserViewModel::deepScanningChanged, this, [this] { m_deepScan->setEnabled(!m_browser->isDeepScanning()); });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &BrowserMediaSidebar::retranslate);
    // Also does the first fill of chips and rows, so it needs every widget above to exist.
    retranslate();
}

// Returns null for an extension without an optional chip, which includes the fixed ones.
QPushButton* BrowserMediaSidebar::optionalChip(const QString& extension) const
{
    for (QPushButton* chip : m_chips) {
        if (chip->property("extension").toString() == extension)
            return chip;
    }
    return nullptr;
}

QList<DetectedMediaRow*> BrowserMediaSidebar::rows() const
{
    QList<DetectedMediaRow*> out;
    for (int i = 0; i < m_list->count(); ++i) {
        // The trailing stretch has no widget, so the cast gives null and it is skipped. The result
        // runs from top to bottom.
        if (auto* row = qobject_cast<DetectedMediaRow*>(m_list->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

// wasOn is the state before the click: with mp4 and ts enabled, a click on mp4 passes true and
// leaves ts alone. The change is made on a copy and handed to the model as a whole set.
void BrowserMediaSidebar::toggleOptionalExtension(const QString& extension, bool wasOn)
{
    QSet<QString> extensions = m_browser->enabledOptionalExtensions();
    if (wasOn)
        extensions.remove(extension);
    else
        extensions.insert(extension);
    m_browser->setEnabledOptionalExtensions(extensions);
}

void BrowserMediaSidebar::refreshChips()
{
    const QSet<QString> enabled = m_browser->enabledOptionalExtensions();
    for (QPushButton* chip : std::as_const(m_chips)) {
        const QString extension = chip->property("extension").toString();
        const bool on = enabled.contains(extension);
        chip->setText(on ? QStringLiteral("✓ ") + extension : extension);
        chip->setStyleSheet(chipStyle(false, on));
        chip->setToolTip(on ? LocalizedText::disableFilter(extension) : LocalizedText::enableFilter(extension));
    }
}

// Empties the layout, then fills it in the model's order, reusing rows where it can. With rows A,
// B, C and visible items D, A and a changed C, row A is kept, D and C get new rows, and B and the
// old C are deleted.
void BrowserMediaSidebar::rebuildRows()
{
    // A row that still shows the same find is kept (with its information sheet); the others go.
    QHash<QUuid, DetectedMediaRow*> previous;
    // Stops at 1 to leave the stretch in place. Deleting a layout item does not delete its widget,
    // so the rows live on in the hash.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        if (auto* row = qobject_cast<DetectedMediaRow*>(item->widget()))
            previous.insert(row->item().id, row);
        delete item;
    }
    const QList<DetectedMediaItem> visible = m_browser->visibleDetectedMedia();
    int index = 0;
    for (const DetectedMediaItem& item : visible) {
        DetectedMediaRow* row = previous.value(item.id);
        // The same id with different content counts as a new row, because a row copies its item on
        // creation and has its texts built from that copy.
        if (row && row->item() == item) {
            // Whatever is still in the hash after the loop gets deleted, so a reused row must
            // leave it. This also keeps a repeated id from using one row twice.
            previous.remove(item.id);
            // A language change reaches the kept rows through this call; new rows translate
            // themselves when built.
            row->retranslate();
        } else {
            // The item is captured by value, so the callbacks do not depend on the list that is
            // local to this call. Both handlers are looked up at click time and may be unset.
            row = new DetectedMediaRow(
                item, [this, item] { if (onPlay) onPlay(item); }, [this, item] { if (onQuickView) onQuickView(item); });
            row->setBrowser(m_browser);
        }
        m_list->insertWidget(index++, row);
    }
    for (DetectedMediaRow* old : std::as_const(previous)) {
        // An old row is out of the layout but still a child of the list, so it would stay painted
        // until the deferred deletion runs.
        old->hide();
        old->deleteLater();  // may run inside a click of the row's own button
    }
    const bool empty = visible.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    m_clear->setVisible(!empty);

    // A change in the number of rows brings the first one into view a moment later; the first
    // drawing does not.
    if (m_shownCount && *m_shownCount != visible.size() && !empty) {
        // The id is kept rather than the row pointer, since another rebuild may delete the row
        // before the timer fires. The wait also gives the layout time to place new rows, whose
        // position scrollToRow reads.
        const QUuid first = visible.first().id;
        QTimer::singleShot(scrollToTopDelay, this, [this, first] { scrollToRow(first); });
    }
    m_shownCount = visible.size();
}

void BrowserMediaSidebar::scrollToRow(const QUuid& id)
{
    for (DetectedMediaRow* row : rows()) {
        if (row->item().id != id)
            continue;
        QScrollBar* bar = static_cast<QScrollArea*>(m_scroll)->verticalScrollBar();
        // The row's top at the top of the list (the list's own margin above it).
        const int target = std::clamp(row->y() - m_list->contentsMargins().top(), bar->minimum(), bar->maximum());
        if (!m_scrollAnimation) {
            m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
            m_scrollAnimation->setDuration(400);
            m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
        }
        // One animation is reused. Stopping it and starting from the bar's present value lets a
        // new scroll take over from a running one without a jump.
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
        return;
    }
    // Gone from the list meanwhile: nowhere to go.
}

void BrowserMediaSidebar::retranslate()
{
    m_title->setText(tr3(QStringLiteral("Detected Media"), QStringLiteral("감지된 미디어"), QStringLiteral("検出されたメディア")));
    m_deepScan->setToolTip(tr3(QStringLiteral("Deep Scan (including iframes)"), QStringLiteral("딥 스캔 (iframe 포함)"),
                               QStringLiteral("ディープスキャン（iframe含む）")));
    m_settings->setToolTip(tr3(QStringLiteral("Open Browser Settings"), QStringLiteral("브라우저 환경설정 열기"), QStringLiteral("ブラウザ設定を開く")));
    m_clear->setText(tr3(QStringLiteral("Clear"), QStringLiteral("지우기"), QStringLiteral("クリア")));
    m_empty->setText(QStringLiteral("▶▶\n") + tr3(QStringLiteral("No detected media"), QStringLiteral("감지된 미디어가 없습니다"),
                                                 QStringLiteral("検出されたメディアはありません"))
                     + QLatin1Char('\n')
                     + tr3(QStringLiteral("Browse pages with video content"), QStringLiteral("동영상이 포함된 페이지를 탐색하세요"),
                           QStringLiteral("動画を含むページを閲覧してください")));
    // The chip tooltips and row texts are translated too, so both are refreshed here. The row
    // count does not change with the language, so this alone does not set off a scroll.
    refreshChips();
    rebuildRows();
}

QScrollArea* BrowserMediaSidebar::listScrollArea() const
{
    // The constructor stores a QScrollArea in this field, which is what makes the static cast
    // valid here and in scrollToRow.
    return static_cast<QScrollArea*>(m_scroll);
}
