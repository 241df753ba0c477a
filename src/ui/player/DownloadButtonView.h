#pragma once

#include <QToolButton>

class DownloadManagerViewModel;
class PlayerViewModel;
class QVariantAnimation;

// The control bar's download button for the web stream that is playing.
//
// A click opens the downloads sheet while any download is under way (parsing, downloading or
// merging); otherwise it starts a new download of the current stream with the player's title
// and web context, with no download folder once one is chosen (the question asks for it).
// While a download is under way the icon is the filled arrow in cyan with a ripple that grows
// and fades once a second; otherwise the outline arrow in the text colour.
class DownloadButtonView : public QToolButton {
    Q_OBJECT
public:
    DownloadButtonView(PlayerViewModel* vm, DownloadManagerViewModel* downloads, QWidget* parent = nullptr);

    // Any download of the model parsing, downloading or merging (the list is read from its
    // start, up to the first such download).
    bool isActive() const;
    // The pulse runs (only while active).
    bool isAnimating() const;
    // 0 … 1 through the current second of the pulse.
    double pulseProgress() const { return m_progress; }

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handleClick();
    void updateState();
    void retranslate();
    void restartPulse();

    PlayerViewModel* m_vm;
    DownloadManagerViewModel* m_downloads;
    QVariantAnimation* m_pulse = nullptr;
    double m_progress = 0;
    bool m_wasActive = false;
};
