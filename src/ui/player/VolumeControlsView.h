#pragma once

#include <QString>
#include <QWidget>

class DoubleSlider;
class PlayerViewModel;
class QToolButton;

// The mute button and the volume slider of the control bar. No state of its own: the button
// flips the model's `isMuted`, the slider writes `volume` on every movement (never `isMuted`),
// and both redraw from the model.
class VolumeControlsView : public QWidget {
    Q_OBJECT
public:
    explicit VolumeControlsView(PlayerViewModel* vm, QWidget* parent = nullptr);

    QToolButton* muteButton() const { return m_mute; }
    DoubleSlider* volumeSlider() const { return m_slider; }
    // The symbol the button shows now.
    QString currentSymbol() const { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    PlayerViewModel* m_vm;
    QToolButton* m_mute = nullptr;
    DoubleSlider* m_slider = nullptr;
    QString m_symbol;
};
