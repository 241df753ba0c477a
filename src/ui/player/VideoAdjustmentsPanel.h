#pragma once

#include <QFrame>
#include <QString>

#include <array>

class DoubleSlider;
class PlayerViewModel;
class QLabel;
class QToolButton;
class QPushButton;

// The floating panel that edits the model's brightness, contrast and saturation. It holds no
// state: sliders write the model on every movement and every model change is shown at once;
// closing clears `isVideoAdjustmentsPanelVisible` only.
class VideoAdjustmentsPanel : public QFrame {
    Q_OBJECT
public:
    enum class Adjustment { brightness, contrast, saturation };
    struct Definition {
        Adjustment adjustment;
        const char* symbol;
        double minimum;
        double maximum;
        double defaultValue;
    };
    static const std::array<Definition, 3>& adjustments();

    explicit VideoAdjustmentsPanel(PlayerViewModel* vm, QWidget* parent = nullptr);

    // The value as the row shows it: "%+.1f" for brightness, "%.1f" for the others (C locale).
    static QString formatValue(Adjustment adjustment, double value);
    static QString label(Adjustment adjustment);
    double value(Adjustment adjustment) const;

    // Parts, for the window's tests and for the shell's layout.
    QLabel* titleLabel() const { return m_title; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* resetButton() const { return m_reset; }
    DoubleSlider* slider(Adjustment adjustment) const { return m_rows[index(adjustment)].slider; }
    QLabel* valueLabel(Adjustment adjustment) const { return m_rows[index(adjustment)].value; }
    QLabel* nameLabel(Adjustment adjustment) const { return m_rows[index(adjustment)].name; }
    QToolButton* restoreButton(Adjustment adjustment) const { return m_rows[index(adjustment)].restore; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QLabel* name = nullptr;
        QLabel* value = nullptr;
        QToolButton* restore = nullptr;
        DoubleSlider* slider = nullptr;
    };
    static int index(Adjustment adjustment) { return static_cast<int>(adjustment); }
    void setValue(Adjustment adjustment, double value);
    void refresh();
    void retranslate();

    PlayerViewModel* m_vm;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_reset = nullptr;
    std::array<Row, 3> m_rows;
};
