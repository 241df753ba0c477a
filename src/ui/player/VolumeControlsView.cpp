/*
 * Connects a button and a slider to the player model in both directions. A click or a drag only
 * calls a model setter; the display follows when the model's signals reach refresh, which the
 * constructor also calls once for the first picture.
 */
#include "ui/player/VolumeControlsView.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/DoubleSlider.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/VolumeSymbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

VolumeControlsView::VolumeControlsView(PlayerViewModel* vm, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_mute = new QToolButton(this);
    m_mute->setAutoRaise(true);
    m_slider = new DoubleSlider(this);
    m_slider->setTint(palette().color(QPalette::Active, QPalette::Highlight));
    m_slider->setRange(0, 1);
    m_slider->setFixedWidth(80);
    row->addWidget(m_mute);
    row->addWidget(m_slider);

    connect(m_mute, &QToolButton::clicked, this, [this] { m_vm->setIsMuted(!m_vm->isMuted()); });
    connect(m_slider, &DoubleSlider::sliderMoved, this, [this](double value) { m_vm->setVolume(float(value)); });
    connect(m_vm, &PlayerViewModel::volumeChanged, this, &VolumeControlsView::refresh);
    connect(m_vm, &PlayerViewModel::isMutedChanged, this, &VolumeControlsView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &VolumeControlsView::retranslate);
    refresh();
    retranslate();
}

void VolumeControlsView::refresh()
{
    m_slider->setValue(m_vm->volume());
    const QString symbol = volumeSymbol(m_vm->isMuted(), m_vm->volume());
    // Dragging brings many volume changes, so the icon is rebuilt only when its symbol differs:
    // going from 0.40 to 0.50 stays in the same band and stops here.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    m_mute->setIcon(PlayerIcons::icon(m_symbol, palette().color(QPalette::ButtonText)));
}

void VolumeControlsView::retranslate()
{
    m_mute->setToolTip(tr3(QStringLiteral("Mute (M)"), QStringLiteral("음소거 (M)"), QStringLiteral("ミュート (M)")));
}

void VolumeControlsView::changeEvent(QEvent* event)
{
    // A new palette leaves the symbol as it was, so refresh would return early; the icon is
    // recoloured here instead. An empty symbol means refresh has not run yet, when m_mute may
    // still be null.
    if (event->type() == QEvent::PaletteChange && !m_symbol.isEmpty())
        m_mute->setIcon(PlayerIcons::icon(m_symbol, palette().color(QPalette::ButtonText)));
    QWidget::changeEvent(event);
}
