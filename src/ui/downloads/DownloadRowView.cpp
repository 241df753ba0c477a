/*
 * Shows one download and passes its buttons' clicks to the model. The row holds only the item's id
 * and reads the item anew at each refresh(), which its owner must call when the item, the download
 * folder or the language changes. DownloadRowPresenter works out most texts, the progress and
 * which buttons apply; the row puts them into its widgets. Two things live in the row itself: the
 * speed meter, fed by successive refreshes, and the full title, which is cut again whenever the
 * label's width changes.
 */
#include "ui/downloads/DownloadRowView.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One opener for all rows, made on first use; returned by reference so that setFolderOpener() can
// replace it.
DownloadRowView::FolderOpener& folderOpener()
{
    static DownloadRowView::FolderOpener opener = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    return opener;
}

QPushButton* makeButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons inside a dialog are auto-default unless told otherwise, and Enter would then
    // press a focused row button instead of the dialog's default one.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// An empty opener brings back the desktop's own handler, so the stored function can always be
// called.
void DownloadRowView::setFolderOpener(FolderOpener opener)
{
    folderOpener() = opener ? std::move(opener) : [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

DownloadRowView::DownloadRowView(DownloadManagerViewModel* model, const QUuid& id, QWidget* parent)
    : QFrame(parent), m_model(model), m_id(id)
{
    setObjectName(QStringLiteral("downloadRow"));
    setFrameShape(QFrame::StyledPanel);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Titles are shown literally, even when they contain something that looks like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(1);
    // Whatever room the status leaves, however long the title.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label gets its width from the layout, after construction and on each window resize; the
    // filter lets eventFilter() cut the title again then.
    m_title->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // The bar counts in thousandths, matching progressPermille(): 455 stands for 45.5 %.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    m_bytes = new QLabel(this);
    m_bytes->setObjectName(QStringLiteral("bytes"));
    m_speedLabel = new QLabel(this);
    m_speedLabel->setObjectName(QStringLiteral("speed"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #d0312d;"));
    m_folderNotice = new QLabel(this);
    m_folderNotice->setObjectName(QStringLiteral("folderNotice"));
    m_folderNotice->setWordWrap(true);
    m_folderNotice->setTextFormat(Qt::PlainText);
    m_liveNotice = new QLabel(this);
    m_liveNotice->setObjectName(QStringLiteral("liveNotice"));
    m_liveNotice->setWordWrap(true);
    m_liveNotice->setTextFormat(Qt::PlainText);

    m_start = makeButton("start", this);
    m_cancel = makeButton("cancel", this);
    m_retry = makeButton("retry", this);
    m_remove = makeButton("remove", this);
    m_showInFolder = makeButton("showInFolder", this);

    auto* header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_status);
    auto* figures = new QHBoxLayout;
    figures->addWidget(m_bytes);
    figures->addStretch(1);
    figures->addWidget(m_speedLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // This is the order on screen. Hidden buttons take no room, so the visible ones stay together
    // at the right.
    for (QPushButton* button : {m_start, m_cancel, m_retry, m_showInFolder, m_remove})
        buttons->addWidget(button);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addLayout(header);
    column->addWidget(m_progress);
    column->addLayout(figures);
    column->addWidget(m_error);
    column->addWidget(m_folderNotice);
    column->addWidget(m_liveNotice);
    column->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, [this] { m_model->requestStart(m_id); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model->cancelDownload(m_id); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model->requestRetry(m_id); });
    connect(m_remove, &QPushButton::clicked, this, [this] { m_model->removeDownload(m_id); });
    // The item is looked up at the click, as it may have changed or gone since the last refresh.
    // For a file saved as /home/me/Videos/clip.mp4 the opener gets /home/me/Videos; without a save
    // URL nothing happens.
    connect(m_showInFolder, &QPushButton::clicked, this, [this] {
        const auto item = m_model->download(m_id);
        if (item && item->saveURL)
            folderOpener()(QUrl::fromLocalFile(QFileInfo(item->saveURL->toLocalFile()).absolutePath()));
    });
    // Fills the texts and hides what does not apply before the row is first shown.
    refresh();
}

// Brings every widget in line with the model's current item. It can be called at any time and as
// often as needed, but while downloading each call also feeds the speed meter.
void DownloadRowView::refresh()
{
    const auto item = m_model->download(m_id);
    // The item is no longer in the model; the row keeps its last contents until its owner removes
    // it.
    if (!item)
        return;
    // An item without a title is named by its source address.
    m_fullTitle = item->title.isEmpty() ? item->sourceURL.toDisplayString() : item->title;
    elideTitle();
    m_title->setToolTip(item->sourceURL.toDisplayString());
    m_status->setText(DownloadRowPresenter::statusText(item->status));
    m_progress->setValue(DownloadRowPresenter::progressPermille(*item));
    m_bytes->setText(DownloadRowPresenter::bytesText(item->downloadedBytes, item->totalBytes));
    if (item->status == DownloadItem::DownloadStatus::downloading) {
        m_speed.sample(item->downloadedBytes);
        m_speedLabel->setText(DownloadRowPresenter::speedText(m_speed.bytesPerSecond()));
    } else {
        // Dropping the samples keeps a later start or retry from being measured against byte
        // counts of the earlier run.
        m_speed.reset();
        m_speedLabel->clear();
    }
    m_error->setText(item->errorText);
    // Empty notices are hidden, not just blank, so they leave no gap in the column; the two
    // notices below follow the same rule.
    m_error->setVisible(!item->errorText.isEmpty());
    const QString notice = DownloadRowPresenter::folderNotice(*item, m_model->hasDownloadDirectory());
    m_folderNotice->setText(notice);
    m_folderNotice->setVisible(!notice.isEmpty());
    const QString live = DownloadRowPresenter::liveNotice(*item);
    m_liveNotice->setText(live);
    m_liveNotice->setVisible(!live.isEmpty());

    const DownloadRowPresenter::Actions actions = DownloadRowPresenter::actions(*item);
    // The button texts are set at each refresh, so a language change needs no other call.
    m_start->setText(tr3(QStringLiteral("Start"), QStringLiteral("시작"), QStringLiteral("開始")));
    m_cancel->setText(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")));
    m_retry->setText(tr3(QStringLiteral("Retry"), QStringLiteral("재시도"), QStringLiteral("再試行")));
    m_remove->setText(tr3(QStringLiteral("Remove"), QStringLiteral("삭제"), QStringLiteral("削除")));
    m_showInFolder->setText(tr3(QStringLiteral("Show in Folder"), QStringLiteral("폴더에서 보기"), QStringLiteral("フォルダで表示")));
    m_start->setVisible(actions.start);
    m_cancel->setVisible(actions.cancel);
    m_retry->setVisible(actions.retry);
    m_remove->setVisible(actions.remove);
    m_showInFolder->setVisible(actions.showInFolder);
}

bool DownloadRowView::eventFilter(QObject* watched, QEvent* event)
{
    // Only reacts to the resize and passes the event on, so the label still handles it itself.
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    return QFrame::eventFilter(watched, event);
}

// Always cuts m_fullTitle, not the label's text, which may already be shortened; a wider label
// thus gets the lost letters back.
void DownloadRowView::elideTitle()
{
    // Until the layout has given the label its width, the whole title.
    const QString shown = m_title->testAttribute(Qt::WA_Resized)
        ? m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, m_title->contentsRect().width())
        : m_fullTitle;
    // An unchanged text is left alone, so a resize that does not move the cut causes no further
    // layout work.
    if (shown != m_title->text())
        m_title->setText(shown);
}
