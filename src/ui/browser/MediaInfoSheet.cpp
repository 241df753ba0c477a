/*
 * Builds a form with a fixed block of item rows, followed by playlist rows that are replaced
 * whenever their content changes. The constructor fills the form through retranslate() and then
 * starts the playlist read, which runs as a coroutine and may finish after the sheet is gone. Its
 * result is stored in m_playlist, and showPlaylist() draws from there, both when the read ends and
 * on a language change. m_itemRows marks the border between the two blocks.
 */
#include "ui/browser/MediaInfoSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "platform/NetworkSession.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* nameLabel(QWidget* parent)
{
    auto* name = new QLabel(parent);
    name->setForegroundRole(QPalette::PlaceholderText);
    return name;
}

// Values such as the address and type come from the item, so they are shown as plain text and can
// be selected for copying. The explicit minimum width of 1 overrides the label's own minimum, so a
// long address without break points can't force the sheet to become wide.
QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(1);
    return label;
}

}  // namespace

MediaInfoSheet::MediaInfoSheet(const DetectedMediaItem& item, WebBrowserViewModel* browser, QWidget* parent)
    : QDialog(parent), m_item(item)
{
    setObjectName(QStringLiteral("mediaInfoSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont headline = m_title->font();
    headline.setBold(true);
    // A relative size follows the user's font setting: 10 points become 11.5.
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // Address, host, type, detected by, found at, poster (only when there is one).
    m_itemRows = m_item.posterURL ? 6 : 5;
    // Only empty labels are made here; retranslate() fills them by row number. Row 3 is the
    // detection source in its list, so the index below must change together with that order.
    for (int i = 0; i < m_itemRows; ++i) {
        QLabel* name = nameLabel(this);
        QLabel* value = valueLabel(this);
        m_form->addRow(name, value);
        if (i == 3)
            m_source = value;
    }
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(m_form);
    layout->addStretch(1);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &MediaInfoSheet::retranslate);
    // Has to be set before retranslate(), whose showPlaylist() call draws nothing without it. That
    // way the "Reading…" line is already there when the read starts.
    m_readsPlaylist = browser && MediaInfoPlaylist::isHLS(m_item.url, m_item.type);
    retranslate();
    if (m_readsPlaylist)
        readPlaylist(browser);
}

MediaInfoSheet::~MediaInfoSheet()
{
    // The coroutine holds its own share of this object, so it can still check the flag after the
    // sheet is destroyed.
    m_cancellation->cancel();
}

// The sheet or the browser can be destroyed at each co_await. The values needed later are
// therefore copied to locals first, and no member is touched after a wait until `self` has been
// checked.
QCoro::Task<> MediaInfoSheet::readPlaylist(QPointer<WebBrowserViewModel> browser)
{
    QPointer<MediaInfoSheet> self(this);
    const QUrl url = m_item.url;
    const std::shared_ptr<WebContextFetch::Cancellation> cancellation = m_cancellation;
    if (!browser)
        co_return;
    // The page's context is fetched first, because the playlist request is made with it.
    const std::optional<WebPlaybackContext> context = co_await browser->playbackContext(m_item);
    if (!self || cancellation->isCancelled())
        co_return;
    MediaInfoPlaylist::Summary summary = co_await MediaInfoPlaylist::read(NetworkSession::shared(), url, context, cancellation);
    // The same check again after the second wait. It also drops the incomplete summary that a
    // cancelled read returns.
    if (!self || cancellation->isCancelled())
        co_return;
    m_playlist = std::move(summary);
    // Replaces the "Reading…" line with the result.
    showPlaylist();
}

void MediaInfoSheet::showPlaylist()
{
    if (!m_readsPlaylist)
        return;
    // Removes everything below the item rows, from the end so that the remaining row numbers stay
    // valid. With a poster, rows 0 to 5 stay and row 6 onwards goes. removeRow() also deletes the
    // labels, so no pointer to a playlist label may be kept.
    while (m_form->rowCount() > m_itemRows)
        m_form->removeRow(m_form->rowCount() - 1);
    // While m_playlist is still empty this yields the single waiting line.
    for (const auto& [name, value] : MediaInfoPlaylist::lines(m_playlist)) {
        QLabel* nameText = nameLabel(this);
        nameText->setText(name);
        QLabel* valueText = valueLabel(this);
        valueText->setText(value);
        m_form->addRow(nameText, valueText);
    }
}

// Reads the texts back from the form itself, so it returns what is displayed. Each row must hold a
// QLabel in both places, because the casts are used without a check.
QList<QPair<QString, QString>> MediaInfoSheet::lines() const
{
    QList<QPair<QString, QString>> out;
    for (int row = 0; row < m_form->rowCount(); ++row) {
        auto* name = qobject_cast<QLabel*>(m_form->itemAt(row, QFormLayout::LabelRole)->widget());
        auto* value = qobject_cast<QLabel*>(m_form->itemAt(row, QFormLayout::FieldRole)->widget());
        out.append({name->text(), value->text()});
    }
    return out;
}

void MediaInfoSheet::retranslate()
{
    setWindowTitle(tr3(QStringLiteral("Media Information"), QStringLiteral("미디어 정보"), QStringLiteral("メディア情報")));
    const QString fileName = m_item.url.fileName();
    // An address whose path ends in a slash has no file name: "/live/index.m3u8" gives
    // "index.m3u8", but "/live/" gives an empty text, and the whole address serves as the title.
    m_title->setText(fileName.isEmpty() ? m_item.url.toDisplayString() : fileName);
    const QString none = QStringLiteral("—");
    const QString host = m_item.url.host();
    // The order here defines the rows, and the poster must stay last: without one, m_itemRows is 5
    // and the loop below stops before the sixth entry.
    const QList<QPair<QString, QString>> content{
        {tr3(QStringLiteral("Address"), QStringLiteral("주소"), QStringLiteral("アドレス")), m_item.url.toString()},
        {tr3(QStringLiteral("Host"), QStringLiteral("호스트"), QStringLiteral("ホスト")), host.isEmpty() ? none : host},
        {tr3(QStringLiteral("Type"), QStringLiteral("유형"), QStringLiteral("タイプ")), m_item.type.isEmpty() ? none : m_item.type},
        {tr3(QStringLiteral("Detected by"), QStringLiteral("감지 방식"), QStringLiteral("検出方法")), DetectedMediaItem::displayName(m_item.source)},
        // Digits and separators the same in every language, in the user's time zone.
        {tr3(QStringLiteral("Found at"), QStringLiteral("발견 시각"), QStringLiteral("検出日時")),
         m_item.detectedAt.isValid() ? m_item.detectedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : none},
        {tr3(QStringLiteral("Poster"), QStringLiteral("포스터"), QStringLiteral("ポスター")),
         m_item.posterURL ? m_item.posterURL->toString() : none},
    };
    for (int row = 0; row < m_itemRows; ++row) {
        static_cast<QLabel*>(m_form->itemAt(row, QFormLayout::LabelRole)->widget())->setText(content.at(row).first);
        static_cast<QLabel*>(m_form->itemAt(row, QFormLayout::FieldRole)->widget())->setText(content.at(row).second);
    }
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
    // The playlist rows hold translated names and values too, so they are made again from the
    // stored summary, without another read.
    showPlaylist();
}
