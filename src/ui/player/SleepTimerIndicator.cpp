/*
 * Mirrors the model's optional remaining time into a label: a value is formatted and shown, an
 * empty optional hides the whole widget. The model's change signal runs refresh(), and the
 * constructor calls it once so the first state does not wait for a change. The model is used
 * unchecked and must not be null.
 */
#include "ui/player/SleepTimerIndicator.h"

#include "core/LocalizationManager.h"
#include "core/PlaybackTimeFormat.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/PlayerIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const QColor kOrange(255, 149, 0);

}  // namespace

SleepTimerIndicator::SleepTimerIndicator(PlayerViewModel* vm, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_icon = new QLabel(this);
    m_time = new QLabel(this);
    QFont small = m_time->font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    m_time->setFont(small);
    QPalette orange = m_time->palette();
    orange.setColor(QPalette::WindowText, kOrange);
    m_time->setPalette(orange);
    // The moon is as high as a line of the small text, so both stand level in the row.
    const int side = QFontMetrics(small).height();
    m_icon->setPixmap(PlayerIcons::pixmap(QStringLiteral("moon.fill"), QSize(side, side), kOrange, devicePixelRatioF()));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_time, 0, Qt::AlignVCenter);

    connect(m_vm, &PlayerViewModel::sleepTimerRemainingChanged, this, &SleepTimerIndicator::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SleepTimerIndicator::retranslate);
    refresh();
    retranslate();
}

void SleepTimerIndicator::refresh()
{
    const auto& remaining = m_vm->sleepTimerRemaining();
    // With no value the text is left as it was; the widget is hidden anyway.
    if (remaining)
        m_time->setText(formatPlaybackTime(*remaining));
    // setVisible(false) also gives the space back to the row.
    setVisible(remaining.has_value());
}

void SleepTimerIndicator::retranslate()
{
    setToolTip(tr3(QStringLiteral("Sleep Timer"), QStringLiteral("슬립 타이머"), QStringLiteral("スリープタイマー")));
}
