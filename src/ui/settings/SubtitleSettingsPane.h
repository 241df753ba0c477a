#pragma once

#include "core/CodableColor.h"
#include "core/SubtitleStylePreset.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class ColorSwatchButton;
class PlayerViewModel;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SettingRow;
class SettingsPane;
class SettingsSectionCard;
class SteppedSlider;
class SubtitleOverlayView;
class SubtitlePresetTile;

// The Subtitles pane: the styles of the primary and the secondary track, chosen by the track
// tab. It keeps no copy of a style: every control reads the player model and writes through its
// setters at once (the player and its overlays follow), and every edit of a style field also
// clears that track's selected preset; the full-screen scale is not part of the style and
// leaves the preset alone.
//
// Cards: Style Presets (the seven built-in and the user's presets as tiles, the current preset
// with "(modified)", saving the style under a trimmed name), Text, Background, Shadow, Position
// (with the drag-offset notice while the track's drag offset is active), Multi-Subtitle (the
// auto-detection switch, one for both tabs), Preview (the player's own subtitle overlay on a
// 200 px stage, the track's drag offset and full-screen scale left out), then "Restore Subtitle
// Defaults" for the shown track only.
class SubtitleSettingsPane : public QWidget {
    Q_OBJECT
public:
    enum class TrackTab { primary, secondary };
    // The sliders of the pane.
    enum class Slider {
        fontSize, fullscreenScale, strokeWidth, backgroundOpacity, cornerRadius, horizontalPadding,
        verticalPadding, shadowRadius, shadowOffsetX, shadowOffsetY, position
    };
    enum class ColorField { text, stroke, background, shadow };

    explicit SubtitleSettingsPane(PlayerViewModel* vm, QWidget* parent = nullptr);

    TrackTab trackTab() const { return m_tab; }
    void setTrackTab(TrackTab tab);

    // The edited track's values.
    SubtitleStylePreset editedStyle() const;
    std::optional<QUuid> editedPresetID() const;
    double editedFullscreenScale() const;
    bool isEditedStyleModified() const;
    bool isEditedDragOffsetActive() const;
    // The built-in presets, then the user's in stored order.
    static QList<SubtitleStylePreset> presetList();

    // Actions.
    void applyPreset(const SubtitleStylePreset& preset);
    void deletePreset(const SubtitleStylePreset& preset);
    void beginCustomPreset();
    void saveCustomPreset();
    void cancelCustomPreset();
    void resetDragOffset();
    void restoreDefaults();
    // A colour as the chooser gives it, into a field of the edited style.
    void setColor(ColorField field, const QColor& color);

    // Parts, for tests and screenshots.
    QAbstractButton* tabButton(TrackTab tab) const;
    QList<SubtitlePresetTile*> presetTiles() const { return m_tiles; }
    QLabel* currentPresetLabel() const { return m_currentPreset; }
    QLabel* modifiedLabel() const { return m_modified; }
    QPushButton* beginSaveButton() const { return m_beginSave; }
    QLineEdit* presetNameField() const { return m_nameField; }
    QPushButton* savePresetButton() const { return m_savePreset; }
    QPushButton* cancelPresetButton() const { return m_cancelPreset; }
    SteppedSlider* slider(Slider which) const;
    QLabel* valueLabel(Slider which) const;
    SettingRow* sliderRow(Slider which) const;
    ColorSwatchButton* swatch(ColorField field) const;
    QComboBox* fontWeightPicker() const { return m_weight; }
    QCheckBox* autoDetectToggle() const { return m_autoDetect; }
    QWidget* dragNotice() const { return m_dragNotice; }
    QPushButton* resetDragOffsetButton() const { return m_resetDrag; }
    QPushButton* restoreDefaultsButton() const { return m_restore; }
    SubtitleOverlayView* preview() const { return m_preview; }
    QWidget* previewStage() const { return m_stage; }
    SettingsPane* pane() const { return m_pane; }

    void retranslate();

private:
    struct SliderControl {
        SettingRow* row = nullptr;
        SteppedSlider* slider = nullptr;
        QLabel* value = nullptr;
        double SubtitleStylePreset::*field = nullptr;  // none: the full-screen scale
        std::function<QString(double)> label;
    };
    struct ColorControl {
        SettingRow* row = nullptr;
        ColorSwatchButton* swatch = nullptr;
        CodableColor SubtitleStylePreset::*field = nullptr;
    };

    void build();
    SettingsSectionCard* buildPresetCard();
    SettingsSectionCard* buildTextCard();
    SettingsSectionCard* buildBackgroundCard();
    SettingsSectionCard* buildShadowCard();
    SettingsSectionCard* buildPositionCard();
    SettingsSectionCard* buildMultiSubtitleCard();
    SettingsSectionCard* buildPreviewCard();
    SettingRow* addSlider(SettingsSectionCard* card, Slider which, double minimum, double maximum, double step,
                          int labelWidth, double SubtitleStylePreset::*field, std::function<QString(double)> label);
    SettingRow* addColor(SettingsSectionCard* card, ColorField which, bool alpha, CodableColor SubtitleStylePreset::*field);
    // Writes a whole new style to the edited track, then clears its preset.
    void writeStyle(const SubtitleStylePreset& style);
    void editStyle(const std::function<void(SubtitleStylePreset&)>& change);
    void refresh();
    void refreshPresets();
    void showNameEntry();

    PlayerViewModel* m_vm;
    TrackTab m_tab = TrackTab::primary;
    bool m_isCustomPresetNameVisible = false;

    SettingsPane* m_pane = nullptr;
    QToolButton* m_tabs[2] = {nullptr, nullptr};
    SettingsSectionCard* m_presetCard = nullptr;
    SettingsSectionCard* m_textCard = nullptr;
    SettingsSectionCard* m_backgroundCard = nullptr;
    SettingsSectionCard* m_shadowCard = nullptr;
    SettingsSectionCard* m_positionCard = nullptr;
    SettingsSectionCard* m_multiCard = nullptr;
    SettingsSectionCard* m_previewCard = nullptr;
    QHBoxLayout* m_tileRow = nullptr;
    QList<SubtitlePresetTile*> m_tiles;
    QList<SubtitleStylePreset> m_shownPresets;
    QWidget* m_currentLine = nullptr;
    QLabel* m_currentPreset = nullptr;
    QLabel* m_modified = nullptr;
    QPushButton* m_beginSave = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPushButton* m_savePreset = nullptr;
    QPushButton* m_cancelPreset = nullptr;
    std::map<Slider, SliderControl> m_sliders;
    std::map<ColorField, ColorControl> m_colors;
    SettingRow* m_weightRow = nullptr;
    QComboBox* m_weight = nullptr;
    SettingRow* m_autoDetectRow = nullptr;
    QCheckBox* m_autoDetect = nullptr;
    QWidget* m_dragDivider = nullptr;
    QWidget* m_dragNotice = nullptr;
    QLabel* m_dragNoticeText = nullptr;
    QPushButton* m_resetDrag = nullptr;
    QWidget* m_stage = nullptr;
    SubtitleOverlayView* m_preview = nullptr;
    QPushButton* m_restore = nullptr;
};
