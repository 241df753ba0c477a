#pragma once

#include <QWidget>

#include <array>

class PlayerViewModel;
class QCheckBox;
class QLabel;
class QPushButton;
class SettingRow;
class SettingsPane;
class SettingsSectionCard;
class SteppedSlider;

// The Video pane: brightness, contrast and saturation in steps of 0.1 and the auto-play switch,
// all the player model's own properties (the player's adjustments panel edits the same three),
// written through its setters at once and shown again whenever they change, from anywhere.
// "Restore Video Defaults" is disabled exactly at 0.0, 1.0 and 1.0.
class VideoSettingsPane : public QWidget {
    Q_OBJECT
public:
    enum class Adjustment { brightness, contrast, saturation };

    explicit VideoSettingsPane(PlayerViewModel* vm, QWidget* parent = nullptr);

    // The value text of a row: "%+.1f" for brightness, "%.1f" for the others.
    static QString valueText(Adjustment adjustment, double value);
    void restoreDefaults();

    SteppedSlider* slider(Adjustment adjustment) const { return m_rows[size_t(adjustment)].slider; }
    QLabel* valueLabel(Adjustment adjustment) const { return m_rows[size_t(adjustment)].value; }
    SettingRow* row(Adjustment adjustment) const { return m_rows[size_t(adjustment)].row; }
    QCheckBox* autoPlayToggle() const { return m_autoPlay; }
    QPushButton* restoreButton() const { return m_restore; }
    SettingsPane* pane() const { return m_pane; }

    void retranslate();

private:
    struct Row {
        SettingRow* row = nullptr;
        SteppedSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    double value(Adjustment adjustment) const;
    void setValue(Adjustment adjustment, double value);
    void refresh();

    PlayerViewModel* m_vm;
    SettingsPane* m_pane = nullptr;
    SettingsSectionCard* m_adjustments = nullptr;
    SettingsSectionCard* m_behavior = nullptr;
    std::array<Row, 3> m_rows;
    SettingRow* m_autoPlayRow = nullptr;
    QCheckBox* m_autoPlay = nullptr;
    QPushButton* m_restore = nullptr;
};
