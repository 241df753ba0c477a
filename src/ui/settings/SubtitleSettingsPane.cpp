/*
 * Builds the subtitle settings out of cards and keeps them in step with the player model for one
 * track at a time, primary or secondary. A user's edit copies the edited track's style, changes
 * one member and writes the whole style back; the model's change signals then run refresh, which
 * shows the model in the controls without reporting an edit. m_tab decides which track is read and
 * written. The maps m_sliders and m_colors tie a control to its style member, so they must be
 * filled by build before retranslate and refresh look into them.
 */
#include "ui/settings/SubtitleSettingsPane.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/SubtitleFontWeight.h"
#include "core/SubtitleSettings.h"
#include "platform/Preferences.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/SubtitleOverlayView.h"
#include "ui/settings/ColorSwatchButton.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsValueFormat.h"
#include "ui/settings/SteppedSlider.h"
#include "ui/settings/SubtitlePresetTile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
namespace Format = SettingsValueFormat;

namespace {

const QColor kOrange(255, 149, 0);
const QString kAutoDetectKey = u"multi_subtitle_auto_detect"_s;

// The preview's stage: a black (0.9) rounded backdrop the sample line is laid out in.
class PreviewStage : public QWidget {
public:
    explicit PreviewStage(QWidget* parent) : QWidget(parent) { setFixedHeight(200); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        QColor fill(Qt::black);
        fill.setAlphaF(0.9);
        painter.fillPath(path, fill);
    }
};

// Puts a slider and its value label into one new line, which becomes their parent. The result has
// no parent itself until a row takes it.
QWidget* sliderControl(SteppedSlider* slider, QLabel* value, int labelWidth)
{
    auto* control = new QWidget;
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    slider->setParent(control);
    value->setParent(control);
    // A fixed width keeps the slider's length steady while the text beside it changes, say from
    // one digit to two.
    value->setFixedWidth(labelWidth);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(slider, 1);
    line->addWidget(value);
    return control;
}

// Holds a widget at the left edge of a row; the stretch takes up the remaining width, so the
// widget is not pulled across the row.
QWidget* leading(QWidget* widget)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    widget->setParent(holder);
    line->addWidget(widget);
    line->addStretch(1);
    return holder;
}

}  // namespace

SubtitleSettingsPane::SubtitleSettingsPane(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    // The order matters: retranslate and refresh use the widgets that build creates, and refresh
    // fills in the texts that depend on values. The signals are connected last, when there is
    // something to refresh.
    build();
    retranslate();
    refresh();
    // One loop can connect these signals because their member pointers have the same type; a
    // signal with different parameters needs its own connect. Whichever fires, the pane is
    // refreshed as a whole, also when the change was in the track that is not being edited.
    for (auto signal : {&PlayerViewModel::subtitleStyleChanged, &PlayerViewModel::secondarySubtitleStyleChanged,
                        &PlayerViewModel::selectedPresetIDChanged, &PlayerViewModel::secondarySelectedPresetIDChanged,
                        &PlayerViewModel::fullscreenFontScaleChanged,
                        &PlayerViewModel::secondaryFullscreenFontScaleChanged,
                        &PlayerViewModel::isDragOffsetActiveChanged,
                        &PlayerViewModel::secondaryIsDragOffsetActiveChanged,
                        &PlayerViewModel::subtitleStyleModifiedChanged})
        connect(m_vm, signal, this, &SubtitleSettingsPane::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, [this] {
        // Both are needed: some captions and the current preset's line are translated texts put
        // together with values, and refresh writes those.
        retranslate();
        refresh();
    });
}

// --- The edited track ---------------------------------------------------------------------------

SubtitleStylePreset SubtitleSettingsPane::editedStyle() const
{
    // Here and in the four getters below the tab picks the track, so the code that shows the model
    // needs no branch of its own.
    return m_tab == TrackTab::primary ? m_vm->subtitleStyle() : m_vm->secondarySubtitleStyle();
}

std::optional<QUuid> SubtitleSettingsPane::editedPresetID() const
{
    return m_tab == TrackTab::primary ? m_vm->selectedPresetID() : m_vm->secondarySelectedPresetID();
}

double SubtitleSettingsPane::editedFullscreenScale() const
{
    return m_tab == TrackTab::primary ? m_vm->fullscreenFontScale() : m_vm->secondaryFullscreenFontScale();
}

bool SubtitleSettingsPane::isEditedStyleModified() const
{
    return m_tab == TrackTab::primary ? m_vm->isSubtitleStyleModified() : m_vm->isSecondarySubtitleStyleModified();
}

bool SubtitleSettingsPane::isEditedDragOffsetActive() const
{
    return m_tab == TrackTab::primary ? m_vm->isDragOffsetActive() : m_vm->secondaryIsDragOffsetActive();
}

// Reads the custom presets anew on each call. The built-in ones come first, and refreshPresets
// relies on that order when it looks for the current preset.
QList<SubtitleStylePreset> SubtitleSettingsPane::presetList()
{
    return SubtitleStylePreset::builtInPresets() + SubtitleSettings::customPresets();
}

// Serves clicks as well as calls from code. Checking the button does not emit idClicked, so this
// does not call itself again. The refresh is explicit because changing the tab alters nothing in
// the model and no signal would follow.
void SubtitleSettingsPane::setTrackTab(TrackTab tab)
{
    m_tab = tab;
    m_tabs[int(tab)]->setChecked(true);
    refresh();
}

// Writes to the track of the open tab. The controls are not touched here; they follow through the
// signals connected in the constructor.
void SubtitleSettingsPane::writeStyle(const SubtitleStylePreset& style)
{
    // Every write clears the track's preset, also when the style came out unchanged.
    if (m_tab == TrackTab::primary) {
        m_vm->setSubtitleStyle(style);
        m_vm->setSelectedPresetID(std::nullopt);
    } else {
        m_vm->setSecondarySubtitleStyle(style);
        m_vm->setSecondarySelectedPresetID(std::nullopt);
    }
}

// Reads the style, changes it and writes it back whole. Moving the font size to 32, for instance,
// replaces fontSize in a fresh copy and leaves the other members as the model had them, and the
// write then drops the track's preset selection.
void SubtitleSettingsPane::editStyle(const std::function<void(SubtitleStylePreset&)>& change)
{
    SubtitleStylePreset style = editedStyle();
    change(style);
    writeStyle(style);
}

void SubtitleSettingsPane::setColor(ColorField field, const QColor& color)
{
    // The record of the swatch names the member to change, so one method serves text, stroke,
    // background and shadow. The field must have been registered by addColor.
    CodableColor SubtitleStylePreset::*member = m_colors.at(field).field;
    const CodableColor picked = CodableColor::fromColor(color);
    editStyle([&](SubtitleStylePreset& style) { style.*member = picked; });
}

// --- Actions ------------------------------------------------------------------------------------

void SubtitleSettingsPane::applyPreset(const SubtitleStylePreset& preset)
{
    // Unlike writeStyle this does not clear the selected preset afterwards. The tile's outline is
    // not set here either; it follows from the selected id at the next refresh.
    if (m_tab == TrackTab::primary)
        m_vm->applySubtitlePreset(preset);
    else
        m_vm->applySecondarySubtitlePreset(preset);
}

// Deletes by id. A tile's menu leads here, so the refresh below may replace the very tile whose
// signal is still being handled.
void SubtitleSettingsPane::deletePreset(const SubtitleStylePreset& preset)
{
    m_vm->deleteSubtitlePreset(preset.id);
    // Deleting a preset no track selected changes nothing the pane observes.
    refresh();
}

void SubtitleSettingsPane::beginCustomPreset()
{
    // The field is emptied before it appears, and the flag is set before showNameEntry reads it.
    m_nameField->clear();
    m_isCustomPresetNameVisible = true;
    showNameEntry();
}

void SubtitleSettingsPane::saveCustomPreset()
{
    // Spaces and tabs only; a line break stays part of the name.
    QString name = m_nameField->text();
    // Narrows a half-open range from both ends. For two spaces, "Big" and one space, start becomes
    // 2 and end 5, so mid(2, 3) gives "Big". In a name of blanks alone start reaches end, the
    // second loop does not run and the result is empty.
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name[start] == u' ' || name[start] == u'\t'))
        ++start;
    while (end > start && (name[end - 1] == u' ' || name[end - 1] == u'\t'))
        --end;
    name = name.mid(start, end - start);
    // Nothing is saved under an empty name, and the entry stays open with what was typed.
    if (name.isEmpty())
        return;
    // The second argument tells the model which track's style to save.
    m_vm->saveSubtitleStyleAsPreset(name, m_tab == TrackTab::secondary);
    m_nameField->clear();
    m_isCustomPresetNameVisible = false;
    showNameEntry();
    // None of the signals connected in the constructor reports a new custom preset, so the row is
    // brought up to date here.
    refresh();
}

void SubtitleSettingsPane::cancelCustomPreset()
{
    m_isCustomPresetNameVisible = false;
    m_nameField->clear();
    showNameEntry();
}

void SubtitleSettingsPane::resetDragOffset()
{
    // The offset and its flag are separate values in the model and are reset together. The pane
    // shows just the flag: once its change is signalled, refresh hides the notice and this button
    // with it.
    if (m_tab == TrackTab::primary) {
        m_vm->setSubtitleDragOffsetY(0);
        m_vm->setIsDragOffsetActive(false);
    } else {
        m_vm->setSecondarySubtitleDragOffsetY(0);
        m_vm->setSecondaryIsDragOffsetActive(false);
    }
}

void SubtitleSettingsPane::restoreDefaults()
{
    // Restores the track of the open tab and leaves the other one alone; the auto-detect setting
    // is not touched either.
    if (m_tab == TrackTab::primary) {
        // The first built-in preset serves as the default style, so the built-in list must not be
        // empty and its order matters.
        m_vm->applySubtitlePreset(SubtitleStylePreset::builtInPresets().first());
        m_vm->setSubtitleDragOffsetY(0);
        m_vm->setIsDragOffsetActive(false);
        // The fullscreen scale is a value of the model outside the style, so applying the preset
        // is followed by setting it separately.
        m_vm->setFullscreenFontScale(1.5);
    } else {
        m_vm->resetSecondarySubtitleStyle();
    }
}

// --- Building -------------------------------------------------------------------------------------

void SubtitleSettingsPane::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Titles start empty throughout the build; retranslate fills them in. Cards made with an empty
    // string as description get that text there too, while those made with nullopt are given none.
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);

    // The track tab: two exclusive segments.
    auto* tabs = new QWidget;
    auto* tabLine = new QHBoxLayout(tabs);
    tabLine->setContentsMargins(0, 0, 0, 8);
    tabLine->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto* group = new QButtonGroup(tabs);
    for (int i = 0; i < 2; ++i) {
        m_tabs[i] = new QToolButton(tabs);
        m_tabs[i]->setCheckable(true);
        m_tabs[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_tabs[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the index in m_tabs and is cast to TrackTab on a click, while setTrackTab
        // casts the other way. The enum's values must therefore stay 0 and 1, in the order of the
        // two labels.
        group->addButton(m_tabs[i], i);
        tabLine->addWidget(m_tabs[i]);
    }
    m_tabs[0]->setChecked(true);
    // idClicked comes from the user's clicks and not from setChecked, so the check just above does
    // not reach setTrackTab while the cards are still missing.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setTrackTab(TrackTab(id)); });
    m_pane->addSection(tabs);

    // The cards are kept in members because retranslate sets their titles again whenever the
    // language changes.
    m_pane->addSection(m_presetCard = buildPresetCard());
    m_pane->addSection(m_textCard = buildTextCard());
    m_pane->addSection(m_backgroundCard = buildBackgroundCard());
    m_pane->addSection(m_shadowCard = buildShadowCard());
    m_pane->addSection(m_positionCard = buildPositionCard());
    m_pane->addSection(m_multiCard = buildMultiSubtitleCard());
    m_pane->addSection(m_previewCard = buildPreviewCard());

    auto* restoreLine = new QWidget;
    auto* restoreLayout = new QHBoxLayout(restoreLine);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    restoreLayout->addStretch(1);
    m_restore = new QPushButton(restoreLine);
    restoreLayout->addWidget(m_restore);
    connect(m_restore, &QPushButton::clicked, this, &SubtitleSettingsPane::restoreDefaults);
    m_pane->addSection(restoreLine);
}

SettingsSectionCard* SubtitleSettingsPane::buildPresetCard()
{
    auto* card = new SettingsSectionCard(QString(), QString());

    auto* scroller = new QScrollArea;
    // The scroller lets the strip of tiles be wider than the card without widening the pane.
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    // The strip lies on the card's own fill.
    scroller->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroller->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_tileRow = new QHBoxLayout(strip);
    m_tileRow->setContentsMargins(0, 4, 0, 4);
    m_tileRow->setSpacing(12);
    // The stretch stays the last item. Tiles are inserted before it, which keeps them together at
    // the left.
    m_tileRow->addStretch(1);
    scroller->setWidget(strip);
    // Miniature, gap of 4, two caption lines and the strip's margins of 4 above and below. With a
    // line height of 14 that is 56 + 4 + 28 + 8 = 96.
    scroller->setFixedHeight(SubtitlePresetTile::kMiniatureHeight + 4 + 2 * QFontMetrics(SettingsStyle::caption2()).height() + 8);
    card->addRow(scroller);

    m_currentLine = new QWidget;
    auto* currentLayout = new QHBoxLayout(m_currentLine);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    currentLayout->setSpacing(8);
    m_currentPreset = SettingsStyle::label(SettingsStyle::caption(), true, m_currentLine);
    m_modified = SettingsStyle::label(SettingsStyle::caption(), false, m_currentLine);
    // Changes a copy of the label's palette, so the other colour roles stay as they were.
    QPalette orange = m_modified->palette();
    orange.setColor(QPalette::WindowText, kOrange);
    m_modified->setPalette(orange);
    currentLayout->addWidget(m_currentPreset);
    currentLayout->addWidget(m_modified);
    currentLayout->addStretch(1);
    card->addRow(m_currentLine);

    auto* saveControls = new QWidget;
    auto* saveLayout = new QHBoxLayout(saveControls);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveLayout->setSpacing(8);
    m_beginSave = new QPushButton(saveControls);
    m_beginSave->setFont(SettingsStyle::caption());
    m_nameField = new QLineEdit(saveControls);
    m_nameField->setMaximumWidth(200);
    m_savePreset = new QPushButton(saveControls);
    m_savePreset->setFont(SettingsStyle::caption());
    m_cancelPreset = new QPushButton(saveControls);
    m_cancelPreset->setFont(SettingsStyle::caption());
    for (QPushButton* button : {m_beginSave, m_savePreset, m_cancelPreset})
        button->setAutoDefault(false);
    saveLayout->addWidget(m_beginSave);
    saveLayout->addWidget(m_nameField, 1);
    saveLayout->addWidget(m_savePreset);
    saveLayout->addWidget(m_cancelPreset);
    saveLayout->addStretch(1);
    card->addRow(saveControls);
    connect(m_beginSave, &QPushButton::clicked, this, &SubtitleSettingsPane::beginCustomPreset);
    connect(m_savePreset, &QPushButton::clicked, this, &SubtitleSettingsPane::saveCustomPreset);
    connect(m_cancelPreset, &QPushButton::clicked, this, &SubtitleSettingsPane::cancelCustomPreset);
    showNameEntry();
    return card;
}

// One flag drives the four widgets, so either the button that begins saving is shown or the name
// field with its two buttons. Callers change the flag first and then call this.
void SubtitleSettingsPane::showNameEntry()
{
    m_beginSave->setVisible(!m_isCustomPresetNameVisible);
    m_nameField->setVisible(m_isCustomPresetNameVisible);
    m_savePreset->setVisible(m_isCustomPresetNameVisible);
    m_cancelPreset->setVisible(m_isCustomPresetNameVisible);
}

// Makes a slider row and registers it for refresh and retranslate. A null field marks the
// fullscreen scale, the one value here that is not a member of the style.
SettingRow* SubtitleSettingsPane::addSlider(SettingsSectionCard* card, Slider which, double minimum, double maximum,
                                            double step, int labelWidth, double SubtitleStylePreset::*field,
                                            std::function<QString(double)> label)
{
    SliderControl control;
    control.slider = new SteppedSlider(minimum, maximum, step);
    control.value = SettingsStyle::label(SettingsStyle::monospacedDigits(SettingsStyle::caption()), true, nullptr);
    control.field = field;
    control.label = std::move(label);
    control.row = new SettingRow(QString(), std::nullopt, sliderControl(control.slider, control.value, labelWidth));
    SettingsStyle::setSecondary(control.value, true);
    // The divider goes before a row if the card already has one, so no line appears above the
    // first.
    if (!card->rows()->isEmpty())
        card->addDivider();
    card->addRow(control.row);
    if (field) {
        // The lambda holds the member pointer and not a track: editStyle looks at the tab when the
        // slider moves, so the same connection serves both tracks. Each step is written to the
        // model at once.
        connect(control.slider, &SteppedSlider::edited, this,
                [this, field](double value) { editStyle([&](SubtitleStylePreset& style) { style.*field = value; }); });
    } else {
        // This branch writes the fullscreen scale whatever `which` says, so another slider with a
        // null field would change the scale too.
        connect(control.slider, &SteppedSlider::edited, this, [this](double value) {
            if (m_tab == TrackTab::primary)
                m_vm->setFullscreenFontScale(value);
            else
                m_vm->setSecondaryFullscreenFontScale(value);
        });
    }
    // Without this entry refresh would pass over the slider and retranslate would find no row for
    // it.
    m_sliders[which] = control;
    return control.row;
}

// The colour counterpart of addSlider. The style member goes into the record, and setColor finds
// it again by the enum value.
SettingRow* SubtitleSettingsPane::addColor(SettingsSectionCard* card, ColorField which, bool alpha,
                                           CodableColor SubtitleStylePreset::*field)
{
    ColorControl control;
    control.swatch = new ColorSwatchButton(alpha);
    control.field = field;
    control.row = new SettingRow(QString(), std::nullopt, leading(control.swatch));
    if (!card->rows()->isEmpty())
        card->addDivider();
    card->addRow(control.row);
    // The record is looked up when a colour is picked, so it does no harm that it is stored after
    // the connection is made.
    connect(control.swatch, &ColorSwatchButton::colorPicked, this,
            [this, which](const QColor& color) { setColor(which, color); });
    m_colors[which] = control;
    return control.row;
}

SettingsSectionCard* SubtitleSettingsPane::buildTextCard()
{
    auto* card = new SettingsSectionCard(QString(), std::nullopt);
    // From 10 to 60 by 1 makes 50 ticks, and the value label next to it is 28 wide.
    addSlider(card, Slider::fontSize, 10, 60, 1, 28, &SubtitleStylePreset::fontSize, Format::integer);
    // Ticks 0 to 20 cover 1.0 to 3.0; tick 5 is 1.0 + 5 × 0.1 = 1.5, the value restoreDefaults
    // sets for the primary track.
    addSlider(card, Slider::fullscreenScale, 1.0, 3.0, 0.1, 36, nullptr,
              [](double value) { return Format::oneDecimal(value) + u"x"_s; });
    // addSlider and addColor bring their own divider; a row added directly needs it here.
    card->addDivider();
    m_weight = new QComboBox;
    m_weight->setMaximumWidth(180);
    // The items carry the raw value as data, by which refresh finds them. They must stay in the
    // order of allCases, since the handler below and retranslate turn an index straight into a
    // weight.
    for (SubtitleFontWeight weight : SubtitleFontWeights::allCases)
        m_weight->addItem(QString(), SubtitleFontWeights::rawValue(weight));
    m_weightRow = new SettingRow(QString(), std::nullopt, leading(m_weight));
    card->addRow(m_weightRow);
    // activated reports the user's choice alone, so setting the index from the model does not
    // write the style back.
    connect(m_weight, &QComboBox::activated, this, [this](int index) {
        const SubtitleFontWeight weight = SubtitleFontWeights::allCases.at(size_t(index));
        editStyle([&](SubtitleStylePreset& style) { style.fontWeight = weight; });
    });
    addColor(card, ColorField::text, false, &SubtitleStylePreset::textColor);
    addColor(card, ColorField::stroke, false, &SubtitleStylePreset::strokeColor);
    addSlider(card, Slider::strokeWidth, 0, 5, 0.5, 28, &SubtitleStylePreset::strokeWidth, Format::oneDecimal);
    return card;
}

SettingsSectionCard* SubtitleSettingsPane::buildBackgroundCard()
{
    auto* card = new SettingsSectionCard(QString(), std::nullopt);
    addColor(card, ColorField::background, false, &SubtitleStylePreset::backgroundColor);
    // The background's opacity is a style member of its own with 20 steps of 0.05, and its swatch
    // is built without alpha.
    addSlider(card, Slider::backgroundOpacity, 0, 1, 0.05, 36, &SubtitleStylePreset::backgroundOpacity, Format::percent);
    addSlider(card, Slider::cornerRadius, 0, 20, 1, 28, &SubtitleStylePreset::backgroundCornerRadius, Format::integer);
    // Steps of 2 from 4 reach the even values up to 40.
    addSlider(card, Slider::horizontalPadding, 4, 40, 2, 28, &SubtitleStylePreset::horizontalPadding, Format::integer);
    addSlider(card, Slider::verticalPadding, 2, 20, 1, 28, &SubtitleStylePreset::verticalPadding, Format::integer);
    return card;
}

SettingsSectionCard* SubtitleSettingsPane::buildShadowCard()
{
    auto* card = new SettingsSectionCard(QString(), std::nullopt);
    // The one swatch built with alpha, as the shadow has no opacity slider.
    addColor(card, ColorField::shadow, true, &SubtitleStylePreset::shadowColor);
    addSlider(card, Slider::shadowRadius, 0, 10, 0.5, 28, &SubtitleStylePreset::shadowRadius, Format::oneDecimal);
    // From -5 by 0.5 the middle tick, 10, gives exactly -5 + 10 × 0.5 = 0, so no offset can be
    // chosen precisely. The vertical offset below works the same way.
    addSlider(card, Slider::shadowOffsetX, -5, 5, 0.5, 28, &SubtitleStylePreset::shadowOffsetX, Format::oneDecimal);
    addSlider(card, Slider::shadowOffsetY, -5, 5, 0.5, 28, &SubtitleStylePreset::shadowOffsetY, Format::oneDecimal);
    return card;
}

SettingsSectionCard* SubtitleSettingsPane::buildPositionCard()
{
    auto* card = new SettingsSectionCard(QString(), QString());
    // Ends at 0.05 and 0.95, so the slider cannot put the subtitle at the very top or bottom; 90
    // ticks of 0.01 lie between.
    addSlider(card, Slider::position, 0.05, 0.95, 0.01, 36, &SubtitleStylePreset::verticalPositionPercent,
              Format::percent);
    // Made by hand and kept in a member so that refresh can hide it together with the notice.
    // Otherwise a line would remain below the slider with nothing under it.
    m_dragDivider = SettingsStyle::divider(card);
    card->rows()->addWidget(m_dragDivider);
    m_dragNotice = new QWidget;
    auto* notice = new QHBoxLayout(m_dragNotice);
    notice->setContentsMargins(0, 0, 0, 0);
    m_dragNoticeText = SettingsStyle::label(SettingsStyle::caption(), true, m_dragNotice);
    m_resetDrag = new QPushButton(m_dragNotice);
    m_resetDrag->setFont(SettingsStyle::caption());
    m_resetDrag->setAutoDefault(false);
    notice->addWidget(m_dragNoticeText);
    notice->addStretch(1);
    notice->addWidget(m_resetDrag);
    card->addRow(m_dragNotice);
    connect(m_resetDrag, &QPushButton::clicked, this, &SubtitleSettingsPane::resetDragOffset);
    return card;
}

SettingsSectionCard* SubtitleSettingsPane::buildMultiSubtitleCard()
{
    auto* card = new SettingsSectionCard(QString(), QString());
    // toggled also fires when code changes the box, so refresh has to block the signal while it
    // shows the stored setting.
    m_autoDetect = new QCheckBox;
    m_autoDetectRow = new SettingRow(QString(), QString(), leading(m_autoDetect));
    card->addRow(m_autoDetectRow);
    // The key is read when the next local file opens; nothing else is told.
    connect(m_autoDetect, &QCheckBox::toggled, this,
            [](bool on) { Preferences::shared().setBool(kAutoDetectKey, on); });
    return card;
}

SettingsSectionCard* SubtitleSettingsPane::buildPreviewCard()
{
    auto* card = new SettingsSectionCard(QString(), QString());
    m_stage = new PreviewStage(card);
    m_preview = new SubtitleOverlayView(m_stage);
    // The stage is the layout area; the drag offset stays out of the preview, and a drag on the
    // sample moves it only while the pointer is down.
    m_preview->setVideoFrame(QRectF());
    // The scale stays at 1.0: refresh passes on the style alone, so moving the fullscreen slider
    // changes its caption but not the size of the sample.
    m_preview->setFontScale(1.0);
    m_preview->setDragOffset(0, false);
    // The overlay keeps a finished drag as its offset (the player stores it); here it is
    // dropped, so the sample returns to the style's position on release.
    connect(m_preview, &SubtitleOverlayView::dragEnded, m_preview, [preview = m_preview] { preview->setDragOffset(0, false); });
    card->addRow(m_stage);
    return card;
}

// --- Showing the model --------------------------------------------------------------------------

void SubtitleSettingsPane::refreshPresets()
{
    // Refresh runs for each step of a slider, so the tiles are made again just when the list
    // differs from the one shown. Otherwise tiles would be replaced under the pointer during an
    // edit.
    const QList<SubtitleStylePreset> presets = presetList();
    if (presets != m_shownPresets) {
        m_shownPresets = presets;
        for (SubtitlePresetTile* tile : std::as_const(m_tiles)) {
            // Deletion waits for the event loop, so the old tile is taken out of the layout and
            // hidden now; it would else remain visible beside the new ones.
            m_tileRow->removeWidget(tile);
            tile->hide();
            // A tile can be the sender of the request that rebuilt the row.
            tile->deleteLater();
        }
        m_tiles.clear();
        for (const SubtitleStylePreset& preset : presets) {
            auto* tile = new SubtitlePresetTile(preset);
            // The number of tiles so far is the next index, so the first goes to 0, the second to
            // 1, and the closing stretch moves right.
            m_tileRow->insertWidget(m_tiles.size(), tile);
            m_tiles.append(tile);
            // The handlers keep their own copy of the preset and do not point into the list, which
            // may be replaced while they are connected.
            connect(tile, &SubtitlePresetTile::clicked, this, [this, preset] { applyPreset(preset); });
            connect(tile, &SubtitlePresetTile::deleteRequested, this, [this, preset] { deletePreset(preset); });
        }
    }
    // No id means that no tile is outlined; this is the state after an edit, since writeStyle
    // clears the selection.
    const std::optional<QUuid> selected = editedPresetID();
    for (SubtitlePresetTile* tile : std::as_const(m_tiles))
        tile->setSelected(selected && tile->preset().id == *selected);

    // The current preset: the first with the id, built-in ones first.
    std::optional<SubtitleStylePreset> current;
    if (selected) {
        for (const SubtitleStylePreset& preset : presets) {
            if (preset.id == *selected) {
                current = preset;
                break;
            }
        }
    }
    // Also hidden when an id is set but no preset in the list has it. The mark for a modified
    // style lies in the same line and disappears with it.
    m_currentLine->setVisible(current.has_value());
    if (current) {
        m_currentPreset->setText(LocalizedText::currentValue(current->displayName()));
        m_modified->setVisible(isEditedStyleModified());
    }
}

void SubtitleSettingsPane::refresh()
{
    // Carries the model into the controls and must not cause a write. If a control reported its
    // new value as an edit, a model value between two ticks would be rounded and stored, and the
    // track would lose its preset.
    const SubtitleStylePreset style = editedStyle();
    refreshPresets();
    for (auto& [which, control] : m_sliders) {
        // The slider goes to the nearest tick while the label shows the model's own value. A
        // horizontal padding of 13 is tick (13 - 4) / 2 = 4.5, rounded to 5, so the handle stands
        // at 14 and the label is made from 13. The model keeps 13 until the user moves the slider.
        const double value = control.field ? style.*(control.field) : editedFullscreenScale();
        control.slider->setValueQuietly(value);
        control.value->setText(control.label(value));
    }
    m_sliders.at(Slider::fontSize).row->setCaption(Format::integer(style.fontSize) + u"pt"_s);
    const double scale = editedFullscreenScale();
    // The caption gets the font size, the scale and their product: 24 at a scale of 1.5 gives 36.
    m_sliders.at(Slider::fullscreenScale)
        .row->setCaption(LocalizedText::fullscreenFontSize(Format::truncated(style.fontSize), Format::oneDecimal(scale),
                                                           Format::truncated(style.fontSize * scale)));
    // A caption is needed at width 0 alone; nullopt takes it away again when the width rises.
    m_sliders.at(Slider::strokeWidth)
        .row->setCaption(style.strokeWidth == 0 ? std::optional(tr3(u"Disabled"_s, u"비활성"_s, u"無効"_s)) : std::nullopt);
    m_sliders.at(Slider::backgroundOpacity).row->setCaption(Format::percent(style.backgroundOpacity));
    {
        const QSignalBlocker blocker(m_weight);
        // findData returns -1 for a raw value that no item has, which leaves the box without a
        // selection.
        m_weight->setCurrentIndex(m_weight->findData(SubtitleFontWeights::rawValue(style.fontWeight)));
    }
    for (auto& [which, control] : m_colors)
        control.swatch->setColor((style.*(control.field)).toColor());
    // The divider and the notice share this one flag, so they appear and disappear together.
    const bool dragActive = isEditedDragOffsetActive();
    m_dragDivider->setVisible(dragActive);
    m_dragNotice->setVisible(dragActive);
    {
        // Without the blocker, showing the stored value would fire toggled and write the
        // preference. No signal announces a change of this setting, so one made elsewhere shows up
        // at the next refresh.
        const QSignalBlocker blocker(m_autoDetect);
        m_autoDetect->setChecked(SubtitleSettings::multiSubtitleAutoDetect());
    }
    // The preview shows the edited track's style, so changing the tab changes the sample as well.
    m_preview->setStyle(style);
}

void SubtitleSettingsPane::retranslate()
{
    // Sets the texts that do not depend on the style. Captions with a size, a scale or an opacity,
    // the one for a disabled stroke and the current preset's line belong to refresh, which
    // therefore has to follow a change of language.
    m_pane->setTitle(tr3(u"Subtitles"_s, u"자막"_s, u"字幕"_s));
    m_pane->setDescription(tr3(u"Default style for displaying loaded subtitles and generated subtitle results."_s,
                               u"불러온 자막과 자막 생성 결과를 화면에 표시할 때 사용할 기본 스타일입니다."_s,
                               u"読み込んだ字幕と字幕生成結果を画面に表示する際に使用するデフォルトスタイルです。"_s));
    m_tabs[0]->setText(tr3(u"Primary Subtitle"_s, u"주 자막"_s, u"メイン字幕"_s));
    m_tabs[1]->setText(tr3(u"Secondary Subtitle"_s, u"보조 자막"_s, u"サブ字幕"_s));

    m_presetCard->setTitle(tr3(u"Style Presets"_s, u"스타일 프리셋"_s, u"スタイルプリセット"_s));
    m_presetCard->setDescription(tr3(u"Select a preset subtitle style or save a custom preset."_s,
                                     u"미리 설정된 자막 스타일을 선택하거나 사용자 정의 프리셋을 저장합니다."_s,
                                     u"プリセット字幕スタイルを選択するか、カスタムプリセットを保存します。"_s));
    // On the first call there are no tiles yet, and new ones set their own name; this loop serves
    // later changes of language.
    for (SubtitlePresetTile* tile : std::as_const(m_tiles))
        tile->retranslate();
    m_modified->setText(tr3(u"(modified)"_s, u"(수정됨)"_s, u"(変更済み)"_s));
    m_beginSave->setText(tr3(u"Save Current Style as Preset"_s, u"현재 스타일을 프리셋으로 저장"_s,
                             u"現在のスタイルをプリセットとして保存"_s));
    m_nameField->setPlaceholderText(tr3(u"Preset Name"_s, u"프리셋 이름"_s, u"プリセット名"_s));
    m_savePreset->setText(tr3(u"Save"_s, u"저장"_s, u"保存"_s));
    m_cancelPreset->setText(tr3(u"Cancel"_s, u"취소"_s, u"キャンセル"_s));

    m_textCard->setTitle(tr3(u"Text"_s, u"텍스트"_s, u"テキスト"_s));
    m_sliders.at(Slider::fontSize).row->setTitle(tr3(u"Font Size"_s, u"글자 크기"_s, u"文字サイズ"_s));
    m_sliders.at(Slider::fullscreenScale).row->setTitle(tr3(u"Fullscreen Scale"_s, u"전체화면 비율"_s, u"フルスクリーン比率"_s));
    m_weightRow->setTitle(tr3(u"Font Weight"_s, u"글자 굵기"_s, u"フォントウェイト"_s));
    // The texts are replaced in place, so the selected index and the items' data survive a change
    // of language.
    for (int i = 0; i < m_weight->count(); ++i)
        m_weight->setItemText(i, SubtitleFontWeights::displayName(SubtitleFontWeights::allCases.at(size_t(i))));
    m_colors.at(ColorField::text).row->setTitle(tr3(u"Text Color"_s, u"글자 색상"_s, u"文字色"_s));
    m_colors.at(ColorField::stroke).row->setTitle(tr3(u"Stroke Color"_s, u"윤곽선 색상"_s, u"輪郭線の色"_s));
    m_sliders.at(Slider::strokeWidth).row->setTitle(tr3(u"Stroke Width"_s, u"윤곽선 두께"_s, u"輪郭線の太さ"_s));

    m_backgroundCard->setTitle(tr3(u"Background"_s, u"배경"_s, u"背景"_s));
    m_colors.at(ColorField::background).row->setTitle(tr3(u"Background Color"_s, u"배경 색상"_s, u"背景色"_s));
    m_sliders.at(Slider::backgroundOpacity).row->setTitle(tr3(u"Background Opacity"_s, u"배경 불투명도"_s, u"背景の不透明度"_s));
    m_sliders.at(Slider::cornerRadius).row->setTitle(tr3(u"Corner Radius"_s, u"모서리 둥글기"_s, u"角の丸み"_s));
    m_sliders.at(Slider::horizontalPadding).row->setTitle(tr3(u"Horizontal Padding"_s, u"가로 여백"_s, u"水平パディング"_s));
    m_sliders.at(Slider::verticalPadding).row->setTitle(tr3(u"Vertical Padding"_s, u"세로 여백"_s, u"垂直パディング"_s));

    m_shadowCard->setTitle(tr3(u"Shadow"_s, u"그림자"_s, u"影"_s));
    m_colors.at(ColorField::shadow).row->setTitle(tr3(u"Shadow Color"_s, u"그림자 색상"_s, u"影の色"_s));
    m_sliders.at(Slider::shadowRadius).row->setTitle(tr3(u"Shadow Radius"_s, u"그림자 반경"_s, u"影の半径"_s));
    m_sliders.at(Slider::shadowOffsetX).row->setTitle(tr3(u"Horizontal Offset"_s, u"가로 오프셋"_s, u"水平オフセット"_s));
    m_sliders.at(Slider::shadowOffsetY).row->setTitle(tr3(u"Vertical Offset"_s, u"세로 오프셋"_s, u"垂直オフセット"_s));

    m_positionCard->setTitle(tr3(u"Position"_s, u"위치"_s, u"位置"_s));
    m_positionCard->setDescription(
        tr3(u"Set the default vertical position of subtitles. You can also drag subtitles during playback to adjust."_s,
            u"자막의 기본 세로 위치를 설정합니다. 재생 중 자막을 마우스로 드래그하여 위치를 조정할 수도 있습니다."_s,
            u"字幕のデフォルト垂直位置を設定します。再生中に字幕をドラッグして位置を調整することもできます。"_s));
    m_sliders.at(Slider::position).row->setTitle(tr3(u"Default Position"_s, u"기본 위치"_s, u"デフォルト位置"_s));
    // This caption names the ends of the scale and not the current value, so it is set here and
    // refresh leaves it alone.
    m_sliders.at(Slider::position).row->setCaption(tr3(u"Top 0% — Bottom 100%"_s, u"상단 0% — 하단 100%"_s, u"上部 0% — 下部 100%"_s));
    m_dragNoticeText->setText(tr3(u"Drag offset is active."_s, u"드래그 오프셋이 활성 상태입니다."_s, u"ドラッグオフセットが有効です。"_s));
    m_resetDrag->setText(tr3(u"Reset Drag Offset"_s, u"드래그 오프셋 초기화"_s, u"ドラッグオフセットをリセット"_s));

    m_multiCard->setTitle(tr3(u"Multi-Subtitle"_s, u"다중 자막"_s, u"マルチ字幕"_s));
    m_multiCard->setDescription(tr3(u"Configure auto-detection and simultaneous display of multi-language subtitles."_s,
                                    u"다국어 자막 자동 감지 및 동시 표시를 설정합니다."_s,
                                    u"多言語字幕の自動検出と同時表示を設定します。"_s));
    m_autoDetectRow->setTitle(tr3(u"Auto-Detect"_s, u"자동 감지"_s, u"自動検出"_s));
    m_autoDetectRow->setCaption(
        tr3(u"Automatically scan for language-specific subtitle files in the same folder as the video."_s,
            u"영상 파일과 같은 폴더에서 언어별 자막 파일을 자동 검색합니다."_s,
            u"動画ファイルと同じフォルダの言語別字幕ファイルを自動検索します。"_s));

    m_previewCard->setTitle(tr3(u"Preview"_s, u"미리보기"_s, u"プレビュー"_s));
    m_previewCard->setDescription(tr3(u"Preview how current settings appear in the actual player."_s,
                                      u"현재 설정값이 실제 플레이어에서 어떻게 보이는지 확인합니다."_s,
                                      u"現在の設定値が実際のプレーヤーでどのように見えるか確認します。"_s));
    // The sample sentence is translated too, so the preview shows the style on the script of the
    // chosen language.
    m_preview->setText(tr3(u"Subtitles will be displayed with the configured style."_s, u"설정한 스타일로 자막이 표시됩니다."_s,
                           u"設定したスタイルで字幕が表示されます。"_s));
    m_restore->setText(tr3(u"Restore Subtitle Defaults"_s, u"자막 설정 기본값 복원"_s, u"字幕設定のデフォルトを復元"_s));
}

// The enum value is the index, as in setTrackTab.
QAbstractButton* SubtitleSettingsPane::tabButton(TrackTab tab) const { return m_tabs[int(tab)]; }
// This lookup and those below have no fallback: they need the entry that addSlider or addColor
// made during the build.
SteppedSlider* SubtitleSettingsPane::slider(Slider which) const { return m_sliders.at(which).slider; }
QLabel* SubtitleSettingsPane::valueLabel(Slider which) const { return m_sliders.at(which).value; }
SettingRow* SubtitleSettingsPane::sliderRow(Slider which) const { return m_sliders.at(which).row; }
ColorSwatchButton* SubtitleSettingsPane::swatch(ColorField field) const { return m_colors.at(field).swatch; }
