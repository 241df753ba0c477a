/*
 * Shows three picture adjustments and an auto-play switch that live in the player model, with a
 * button that resets the adjustments. Control runs in a circle: an edit calls a model setter, the
 * model's change signal runs refresh(), and refresh() copies the model's values back into the
 * widgets. The pane keeps no values of its own, so a change made elsewhere arrives by the same
 * path. The model is used without null checks from the constructor on, so it must exist before the
 * pane and stay alive while the pane is in use.
 */
#include "ui/settings/VideoSettingsPane.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "playback/PlayerViewModel.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsValueFormat.h"
#include "ui/settings/SteppedSlider.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Range {
    double minimum;
    double maximum;
    double defaultValue;
};

// Indexed by the numeric value of Adjustment: brightness runs from -1 to 1 around 0, contrast and
// saturation from 0 to 2 around 1. A new adjustment needs an entry here, a place in m_rows and a
// case in both switches below.
constexpr std::array<Range, 3> kRanges{{{-1.0, 1.0, 0.0}, {0.0, 2.0, 1.0}, {0.0, 2.0, 1.0}}};

}  // namespace

VideoSettingsPane::VideoSettingsPane(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);

    m_adjustments = new SettingsSectionCard(QString(), QString());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // A copy made for this pass, which the slider's handler captures by value; the loop
        // counter is gone by the time the slider is edited.
        const Adjustment adjustment = Adjustment(i);
        Row& row = m_rows[i];
        auto* control = new QWidget;
        auto* stack = new QVBoxLayout(control);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        row.slider = new SteppedSlider(kRanges[i].minimum, kRanges[i].maximum, 0.1, control);
        row.value = SettingsStyle::label(SettingsStyle::monospacedDigits(SettingsStyle::caption()), true, control);
        stack->addWidget(row.slider);
        stack->addWidget(row.value);
        row.row = new SettingRow(QString(), QString(), control);
        if (i > 0)
            m_adjustments->addDivider();
        m_adjustments->addRow(row.row);
        connect(row.slider, &SteppedSlider::edited, this,
                [this, adjustment](double value) { setValue(adjustment, value); });
    }
    m_pane->addSection(m_adjustments);

    m_behavior = new SettingsSectionCard(QString(), QString());
    m_autoPlay = new QCheckBox;
    auto* toggleHolder = new QWidget;
    auto* toggleLine = new QHBoxLayout(toggleHolder);
    toggleLine->setContentsMargins(0, 0, 0, 0);
    m_autoPlay->setParent(toggleHolder);
    toggleLine->addWidget(m_autoPlay);
    toggleLine->addStretch(1);
    m_autoPlayRow = new SettingRow(QString(), QString(), toggleHolder);
    m_behavior->addRow(m_autoPlayRow);
    m_pane->addSection(m_behavior);
    // toggled also fires when code changes the box, not only on a click, which is why refresh()
    // blocks the signal.
    connect(m_autoPlay, &QCheckBox::toggled, this, [this](bool on) { m_vm->setAutoPlayOnSelection(on); });

    auto* restoreLine = new QWidget;
    auto* restoreLayout = new QHBoxLayout(restoreLine);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    restoreLayout->addStretch(1);
    m_restore = new QPushButton(restoreLine);
    // In a dialog, an auto-default button can be pressed by the Enter key; this one would then
    // reset the picture by accident.
    m_restore->setAutoDefault(false);
    restoreLayout->addWidget(m_restore);
    m_pane->addSection(restoreLine);
    connect(m_restore, &QPushButton::clicked, this, &VideoSettingsPane::restoreDefaults);

    // The four signals must have the same signature, or the braced list would not compile. One
    // slot serves them all, so a change to one property redraws every row.
    for (auto signal : {&PlayerViewModel::brightnessChanged, &PlayerViewModel::contrastChanged,
                        &PlayerViewModel::saturationChanged, &PlayerViewModel::autoPlayOnSelectionChanged})
        connect(m_vm, signal, this, &VideoSettingsPane::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &VideoSettingsPane::retranslate);
    retranslate();
    // The model sends no signal for values it already holds, so the first display has to be asked
    // for.
    refresh();
}

// Brightness has a sign because it moves both ways from 0: 0.3 reads "+0.3", while a contrast of
// 1.2 reads "1.2".
QString VideoSettingsPane::valueText(Adjustment adjustment, double value)
{
    return adjustment == Adjustment::brightness ? SettingsValueFormat::signedOneDecimal(value)
                                                : SettingsValueFormat::oneDecimal(value);
}

double VideoSettingsPane::value(Adjustment adjustment) const
{
    switch (adjustment) {
    case Adjustment::brightness: return m_vm->brightness();
    case Adjustment::contrast: return m_vm->contrast();
    case Adjustment::saturation: break;
    }
    // Saturation leaves the switch to end here, so the function returns a value on every path.
    return m_vm->saturation();
}

// Touches no widget: the value text follows when the model reports the change.
void VideoSettingsPane::setValue(Adjustment adjustment, double value)
{
    switch (adjustment) {
    case Adjustment::brightness: m_vm->setBrightness(value); break;
    case Adjustment::contrast: m_vm->setContrast(value); break;
    case Adjustment::saturation: m_vm->setSaturation(value); break;
    }
}

// Resets the three adjustments and leaves auto-play alone. Each setter may trigger its own
// refresh(), so from 0.3 and 1.2 the button stays enabled after the first call and goes grey once
// contrast is back at 1.0 as well.
void VideoSettingsPane::restoreDefaults()
{
    m_vm->setBrightness(0.0);
    m_vm->setContrast(1.0);
    m_vm->setSaturation(1.0);
}

void VideoSettingsPane::refresh()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const double current = value(Adjustment(i));
        m_rows[i].slider->setValueQuietly(current);
        m_rows[i].value->setText(valueText(Adjustment(i), current));
    }
    {
        // Without the blocker, setChecked() would emit toggled and send the model's own value back
        // to its setter. The braces end the block before the button is updated.
        const QSignalBlocker blocker(m_autoPlay);
        m_autoPlay->setChecked(m_vm->autoPlayOnSelection());
    }
    // The comparison is exact, so a contrast of 1.1 is enough to enable the button. Auto-play is
    // not part of the test, as the button does not reset it.
    m_restore->setEnabled(!(m_vm->brightness() == 0.0 && m_vm->contrast() == 1.0 && m_vm->saturation() == 1.0));
}

void VideoSettingsPane::retranslate()
{
    m_pane->setTitle(tr3(u"Video"_s, u"영상"_s, u"映像"_s));
    m_pane->setDescription(tr3(u"Default adjustment values applied to the player screen."_s,
                               u"플레이어 화면에 적용할 기본 보정값입니다."_s,
                               u"プレーヤー画面に適用するデフォルト補正値です。"_s));
    m_adjustments->setTitle(tr3(u"Screen Adjustment"_s, u"화면 보정"_s, u"画面補正"_s));
    m_adjustments->setDescription(tr3(u"Same values directly reflected in the playing video."_s,
                                      u"재생 중인 비디오에 바로 반영되는 값과 동일합니다."_s,
                                      u"再生中のビデオに直接反映される値と同じです。"_s));
    m_rows[0].row->setTitle(tr3(u"Brightness"_s, u"밝기"_s, u"明るさ"_s));
    m_rows[1].row->setTitle(tr3(u"Contrast"_s, u"대비"_s, u"コントラスト"_s));
    m_rows[2].row->setTitle(tr3(u"Saturation"_s, u"채도"_s, u"彩度"_s));
    // These literals repeat the numbers in restoreDefaults(), refresh() and kRanges; a changed
    // default has to be changed in all of them.
    m_rows[0].row->setCaption(LocalizedText::defaultValue(u"0.0"_s));
    m_rows[1].row->setCaption(LocalizedText::defaultValue(u"1.0"_s));
    m_rows[2].row->setCaption(LocalizedText::defaultValue(u"1.0"_s));
    m_behavior->setTitle(tr3(u"Playback Behavior"_s, u"재생 동작"_s, u"再生動作"_s));
    m_behavior->setDescription(
        tr3(u"Default behavior when selecting a file from the library's recent files and folder list."_s,
            u"라이브러리의 최근 파일과 폴더 목록에서 파일을 선택했을 때의 기본 동작입니다."_s,
            u"ライブラリの最近のファイルとフォルダリストからファイルを選択した時のデフォルト動作です。"_s));
    m_autoPlayRow->setTitle(tr3(u"Auto Play on Selection"_s, u"선택 시 자동 재생"_s, u"選択時に自動再生"_s));
    m_autoPlayRow->setCaption(
        tr3(u"When off, single click only selects; use double-click or context menu to play."_s,
            u"끄면 단일 클릭은 선택만 하고, 더블클릭이나 컨텍스트 메뉴의 재생으로 시작합니다."_s,
            u"オフにすると、シングルクリックは選択のみで、ダブルクリックまたはコンテキストメニューの再生で開始します。"_s));
    m_restore->setText(tr3(u"Restore Video Defaults"_s, u"영상 설정 기본값 복원"_s, u"映像設定のデフォルトを復元"_s));
}
