/*
 * Keeps a tool button's icon, enabled state and menu in step with the player model's subtitle
 * tracks. The model's subtitleTracksChanged signal drives refresh(), which caches the number of
 * enabled tracks and redraws the icon when that number moves. The menu follows another path:
 * rebuildMenu() fills it on aboutToShow. Choosing a row just calls the model, so the icon changes
 * once the model signals back. iconColor(), showsBadge() and makeIcon() read the cached count, so
 * it has to be stored before an icon is made.
 */
#include "ui/player/SubtitleCCMenuView.h"

#include "core/LocalizationManager.h"
#include "core/SubtitleTrack.h"
#include "platform/LanguageNames.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/MenuText.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/PlayerMenu.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kOrange(255, 149, 0);
constexpr int kIconSide = 16;
// The badge stands 6 px right of and 6 px above the glyph's top-right corner, so the icon
// leaves room for it on those two sides.
constexpr int kBadgeRoom = 8;

}  // namespace

SubtitleCCMenuView::SubtitleCCMenuView(PlayerViewModel* vm, QWidget* parent)
    : QToolButton(parent)
    , m_vm(vm)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(kIconSide + kBadgeRoom, kIconSide + kBadgeRoom));
    m_menu = new PlayerMenu(this);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &SubtitleCCMenuView::rebuildMenu);
    connect(m_vm, &PlayerViewModel::subtitleTracksChanged, this, &SubtitleCCMenuView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SubtitleCCMenuView::retranslate);
    // The count starts at -1, so this first call makes an icon even when no track is enabled.
    refresh();
    retranslate();
}

QString SubtitleCCMenuView::rowText(const SubtitleTrack& track)
{
    if (track.languageCode.isEmpty())
        return track.displayName;
    const QString language = LanguageNames::displayName(track.languageCode).value_or(track.languageCode.toUpper());
    return SubtitleTrack::flagEmoji(track.languageCode) + QLatin1Char(' ') + language + QStringLiteral("  ") +
           track.displayName;
}

// The Active group is named explicitly so that the colour does not change when the window loses
// focus.
QColor SubtitleCCMenuView::iconColor() const
{
    if (m_enabledCount <= 0)
        return palette().color(QPalette::Active, QPalette::PlaceholderText);
    if (m_enabledCount == 1)
        return palette().color(QPalette::Active, QPalette::Highlight);
    return kOrange;
}

void SubtitleCCMenuView::rebuildMenu()
{
    // Clearing deletes the old actions, which the menu owns, and their connections go with them.
    m_menu->clear();
    // Each row switches only its own track; several may be on at once.
    for (const SubtitleTrack& track : m_vm->subtitleTracks()) {
        // The flag and the language, then the name in the secondary style, the check mark last.
        QAction* row = m_menu->addAction(literalMenuText(rowText(track)));
        PlayerMenu::setSecondaryText(row, track.displayName);
        row->setCheckable(true);
        row->setChecked(track.isEnabled);
        // The id is captured by value because the track reference does not outlive the loop, while
        // the row is triggered later.
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, id = track.id] { vm->toggleSubtitleTrack(id); });
    }
    m_menu->addSeparator();
    QAction* off = m_menu->addAction(tr3(QStringLiteral("Turn Off Subtitles"), QStringLiteral("자막 끄기"), QStringLiteral("字幕をオフ")));
    off->setEnabled(!m_vm->enabledSubtitleTracks().isEmpty());
    connect(off, &QAction::triggered, m_vm, [vm = m_vm] { vm->setSubtitlesEnabled(false); });
}

void SubtitleCCMenuView::refresh()
{
    // Set before the early return: loading a first track that is off leaves the count at 0, yet
    // the button must become usable.
    setEnabled(!m_vm->subtitleTracks().isEmpty());
    const int count = int(m_vm->enabledSubtitleTracks().size());
    if (count == m_enabledCount)
        return;
    m_enabledCount = count;
    setIcon(makeIcon());
}

QIcon SubtitleCCMenuView::makeIcon() const
{
    const qreal dpr = devicePixelRatioF();
    const QSize size = iconSize();
    // The canvas is sized in device pixels, 36 x 36 for a 24-unit icon at a ratio of 1.5; drawing
    // below stays in logical units.
    QPixmap canvas(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect glyph(0, kBadgeRoom, kIconSide, kIconSide);
    painter.drawPixmap(glyph, PlayerIcons::pixmap(QStringLiteral("cc-icon"), glyph.size(), iconColor(), dpr));
    if (showsBadge()) {
        QFont font = painter.font();
        font.setPixelSize(8);
        font.setBold(true);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QSizeF badgeSize(metrics.horizontalAdvance(QStringLiteral("2")) + 6, metrics.height() + 2);
        // Centred on the point 6 right and 6 up of the glyph's top-right corner, kept inside.
        QRectF badge(QPointF(glyph.right() + 6 - badgeSize.width() / 2, glyph.top() - 6 - badgeSize.height() / 2),
                     badgeSize);
        // QRect::right() of the glyph is 15, so the centre is (21, 2). A badge 11 wide and 12 high
        // would reach x = 26.5 and y = -4; it is moved to end at 24 and start at 0.
        badge.moveRight(std::min(badge.right(), qreal(size.width())));
        badge.moveTop(std::max(badge.top(), 0.0));
        QPainterPath capsule;
        capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.fillPath(capsule, kOrange);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("2"));
    }
    painter.end();
    QIcon icon(canvas);
    return icon;
}

void SubtitleCCMenuView::retranslate()
{
    setToolTip(tr3(QStringLiteral("Subtitle Display"), QStringLiteral("자막 표시 설정"), QStringLiteral("字幕表示設定")));
}

void SubtitleCCMenuView::changeEvent(QEvent* event)
{
    // The colours come from the palette, and refresh() would skip the redraw because the count is
    // unchanged. Before the first refresh the count is -1 and there is no icon to renew.
    if (event->type() == QEvent::PaletteChange && m_enabledCount >= 0)
        setIcon(makeIcon());
    QToolButton::changeEvent(event);
}
