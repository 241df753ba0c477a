/*
 * Helper functions that place and size combo boxes, select an entry without signals and show
 * whether an API key is stored. showKeyState joins the key text, the state colours and
 * setTextColor, while the caller decides what counts as ready, for which hasStoredKey offers one
 * test. The widgets passed in hold all the state.
 */
#include "ui/settings/SettingsControls.h"

#include "ai/AIProviderSettings.h"
#include "core/LocalizationManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

using namespace Qt::Literals::StringLiterals;

namespace SettingsControls {

QColor green() { return QColor(52, 199, 89); }
QColor orange() { return QColor(255, 149, 0); }
QColor red() { return QColor(255, 59, 48); }

// The holder has no parent yet, so the caller must place it in a layout or give it one; it becomes
// the owner of `control`. A `maximumWidth` of 0 or less leaves the control's own maximum alone.
QWidget* leading(QWidget* control, int maximumWidth)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    control->setParent(holder);
    if (maximumWidth > 0)
        control->setMaximumWidth(maximumWidth);
    line->addWidget(control);
    line->addStretch(1);
    return holder;
}

QComboBox* picker(int maximumWidth)
{
    auto* box = new QComboBox;
    box->setMaximumWidth(maximumWidth);
    // The minimum must not exceed the maximum: a maximum of 100 gives a minimum of 100, one of 200
    // gives 120.
    box->setMinimumWidth(qMin(maximumWidth, 120));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

void fitToLongestEntry(QComboBox* picker)
{
    const QFontMetrics metrics = picker->fontMetrics();
    int needed = 0;
    for (int i = 0; i < picker->count(); ++i)
        needed = qMax(needed, metrics.horizontalAdvance(picker->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.frame = true;
    option.subControls = QStyle::SC_All;
    option.currentText = QString();
    // The text field's width for a picker `width` wide, as the style lays it out.
    const auto field = [&](int width) {
        option.rect = QRect(0, 0, width, picker->sizeHint().height());
        return picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker).width();
    };
    // The label is drawn one pixel inside the field on each side.
    int width = qMax(picker->sizeHint().width(), 1);
    // If the longest entry needs 150 px and 143 are left here, the picker grows by 7, on the
    // premise that the style's frame and arrow keep their width.
    const int room = field(width) - 2;
    if (room < needed)
        width += needed - room;
    // The maximum wins over the longest entry, and the minimum set by picker() is replaced.
    picker->setMinimumWidth(qMin(width, picker->maximumWidth()));
}

void selectQuietly(QComboBox* picker, int value)
{
    const QSignalBlocker blocker(picker);
    // findData gives -1 when no entry holds the value, and index -1 clears the selection.
    picker->setCurrentIndex(picker->findData(value));
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

bool hasStoredKey(const QString& keyName) { return !AIProviderSettings::storedAPIKey(keyName).isEmpty(); }

QString keyStateText(bool ready)
{
    return ready ? tr3(u"Ready"_s, u"준비됨"_s, u"準備完了"_s)
                 : tr3(u"API Key Required"_s, u"API 키 필요"_s, u"APIキーが必要"_s);
}

void showKeyState(QLabel* label, bool ready)
{
    label->setText(keyStateText(ready));
    setTextColor(label, ready ? green() : orange());
}

}  // namespace SettingsControls
