/*
 * Lays out the two buttons and draws them from the presenter's answers. A click only asks the
 * presenter to change the queue; the redraw comes from the player model's playlistChanged signal,
 * so modes changed elsewhere show up the same way.
 */
#include "ui/library/PlaybackModeControls.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QToolButton>

PlaybackModeControls::PlaybackModeControls(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_presenter(vm)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_repeat = SidebarStyle::symbolButton(QStringLiteral("repeat"), SidebarStyle::color(SidebarTint::secondary, this), this);
    m_shuffle = SidebarStyle::symbolButton(QStringLiteral("shuffle"), SidebarStyle::color(SidebarTint::secondary, this), this);
    row->addWidget(m_repeat);
    row->addWidget(m_shuffle);
    row->addStretch(1);
    connect(m_repeat, &QToolButton::clicked, this, [this] { m_presenter.cycleRepeat(); });
    connect(m_shuffle, &QToolButton::clicked, this, [this] { m_presenter.toggleShuffle(); });
    // The signal covers the whole queue, not just its modes. refresh() sets each icon and tooltip
    // anew, so extra calls do no more than repeat the present state.
    connect(vm, &PlayerViewModel::playlistChanged, this, &PlaybackModeControls::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &PlaybackModeControls::refresh);
    // Replaces the provisional secondary tint given above and sets the first tooltips.
    refresh();
}

void PlaybackModeControls::refresh()
{
    m_repeat->setIcon(SidebarStyle::icon(m_presenter.repeatSymbol(), SidebarStyle::color(m_presenter.repeatTint(), this)));
    m_repeat->setToolTip(m_presenter.repeatHelp());
    m_shuffle->setIcon(SidebarStyle::icon(QStringLiteral("shuffle"), SidebarStyle::color(m_presenter.shuffleTint(), this)));
    m_shuffle->setToolTip(m_presenter.shuffleHelp());
}
