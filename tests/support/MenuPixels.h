#pragma once

// Counting the pixels of one menu entry as the menu draws it, for the tests of how entries look.

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// The pixels that `wanted` accepts inside the part of the entry titled `title` (as the menu
// draws it) that `area` picks out of the entry's rectangle, with `menu` open and nothing
// highlighted; -1 when there is no such entry. The entry is looked up once the menu is open: a
// menu filled as it opens has new entries then. A menu that opens under the pointer highlights
// the entry there, drawn in the highlight's colours; the entry's own colours are what is counted.
inline int menuEntryPixels(QMenu* menu, const QString& title, const std::function<QRect(const QRect&)>& area,
                           const std::function<bool(const QColor&)>& wanted)
{
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(nullptr);
    QAction* action = nullptr;
    for (QAction* entry : menu->actions())
        if (entry->iconText() == title)
            action = entry;
    EXPECT_NE(action, nullptr) << title.toStdString();
    if (!action) {
        menu->hide();
        return -1;
    }
    const QImage picture = menu->grab().toImage();
    const QRect counted = area(menu->actionGeometry(action));
    const qreal ratio = picture.devicePixelRatio();
    int count = 0;
    for (int y = int(counted.top() * ratio); y < int((counted.bottom() + 1) * ratio) && y < picture.height(); ++y)
        for (int x = int(counted.left() * ratio); x < int((counted.right() + 1) * ratio) && x < picture.width(); ++x)
            count += wanted(picture.pixelColor(x, y)) ? 1 : 0;
    menu->hide();
    return count;
}
