/*
 * A tool button whose text follows the model's speed and whose menu sets it. A choice goes to the
 * model alone, and the button's text changes when the model signals the new speed.
 */
#include "ui/player/SpeedPickerView.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"

#include <QMenu>

#include <algorithm>

#include <charconv>
#include <cmath>

SpeedPickerView::SpeedPickerView(PlayerViewModel* vm, QWidget* parent)
    : QToolButton(parent)
    , m_vm(vm)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    m_menu = new QMenu(this);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &SpeedPickerView::rebuildMenu);
    connect(m_vm, &PlayerViewModel::playbackSpeedChanged, this, &SpeedPickerView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SpeedPickerView::retranslate);
    refresh();
    retranslate();
}

QSize SpeedPickerView::sizeHint() const
{
    const QSize label = QToolButton::sizeHint();
    return {std::max(label.width(), 32), label.height()};
}

const QList<float>& SpeedPickerView::speeds()
{
    static const QList<float> list{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    return list;
}

QString SpeedPickerView::labelFor(float speed)
{
    const double s = speed;
    const double whole = std::trunc(s);
    // `isfinite` guards the cast: an infinity equals its own truncation but has no qint64 value.
    if (s == whole && std::isfinite(s))
        return QString::number(qint64(whole)) + QStringLiteral(".0x");
    // Two significant digits, shortest form, in the C locale whatever the user's.
    char buffer[64];
    // 1.25 lies halfway and rounds to the even digit, 1.2; 0.75 stays 0.75. Two digits cannot fill
    // 64 characters, so the error code is not read.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, s, std::chars_format::general, 2);
    return QString::fromLatin1(buffer, int(result.ptr - buffer)) + QLatin1Char('x');
}

void SpeedPickerView::rebuildMenu()
{
    // Deletes the old actions along with their connections.
    m_menu->clear();
    for (float speed : speeds()) {
        QAction* action = m_menu->addAction(labelFor(speed));
        action->setCheckable(true);
        // Comparing floats exactly works for a speed picked from this same list; a value outside
        // it leaves the items unticked.
        action->setChecked(speed == m_vm->playbackSpeed());
        connect(action, &QAction::triggered, m_vm, [vm = m_vm, speed] { vm->setPlaybackSpeed(speed); });
    }
}

void SpeedPickerView::refresh()
{
    setText(labelFor(m_vm->playbackSpeed()));
}

void SpeedPickerView::retranslate()
{
    setToolTip(tr3(QStringLiteral("Playback Speed"), QStringLiteral("재생 속도"), QStringLiteral("再生速度")));
}
