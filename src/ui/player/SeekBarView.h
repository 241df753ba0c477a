#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

class DoubleSlider;
class PlayerViewModel;
class QLabel;

// The top line of the control bar: elapsed time, the position slider with the A-B band and the
// bookmark marks drawn over it, and the total time. It keeps no state: the slider shows the
// model's `currentTime`, a drag writes `currentTime` while `isSeeking` holds the tick off, and
// the release makes the one seek.
class SeekBarView : public QWidget {
    Q_OBJECT
public:
    explicit SeekBarView(PlayerViewModel* vm, QWidget* parent = nullptr);

    DoubleSlider* slider() const { return m_slider; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* totalLabel() const { return m_total; }
    // The A-B band and the bookmark marks in the slider's coordinates, as drawn now: the band
    // 4 high and the marks 2 × 8, centred vertically; none while the duration is 0.
    std::optional<QRectF> abBandRect() const;
    QList<QRectF> bookmarkMarkRects() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTime();
    void refreshRange();
    void paintOverlay();

    PlayerViewModel* m_vm;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    DoubleSlider* m_slider = nullptr;
    QWidget* m_overlay = nullptr;  // band and marks; lets every click through to the slider
};
