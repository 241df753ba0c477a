#pragma once

#include "core/SubtitleStylePreset.h"

#include <QWidget>

class QLabel;
class QMenu;

// One preset of the subtitle pane's row: a 100 × 56 black miniature of "가나다" in the preset's
// weight, colours, background box and shadow (not its size or position), the name below, and
// an accent outline while selected. A click applies it; a user's preset offers "Delete" in its
// context menu, a built-in one offers nothing.
class SubtitlePresetTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMiniatureWidth = 100;
    static constexpr int kMiniatureHeight = 56;

    explicit SubtitlePresetTile(const SubtitleStylePreset& preset, QWidget* parent = nullptr);

    const SubtitleStylePreset& preset() const { return m_preset; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QLabel* nameLabel() const { return m_name; }
    // The context menu as it is offered (made anew, without a parent; the caller owns it).
    QMenu* makeContextMenu();
    void retranslate();

    // Draws the miniature of a preset into a 100 × 56 rectangle at `origin`.
    static void paintMiniature(QPainter& painter, const QPointF& origin, const SubtitleStylePreset& preset);

signals:
    void clicked();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SubtitleStylePreset m_preset;
    bool m_selected = false;
    QLabel* m_name = nullptr;
};
