// The player's icons: an icon draws its pixmaps when first used, and answers every request as the
// icon made of all its pixmaps at once does (the same pixmaps for each size and mode, the same
// sizes, the same painting).
#include "ui/player/PlayerIcons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The icon with every pixmap drawn at once: the normal and the 30 % disabled forms at each size.
QIcon drawnAtOnce(const QString& symbol, const QColor& tint)
{
    QIcon icon;
    QColor dimmed = tint;
    dimmed.setAlphaF(tint.alphaF() * 0.3);
    for (int side : {16, 24, 32, 48, 64, 96}) {
        icon.addPixmap(PlayerIcons::pixmap(symbol, QSize(side, side), tint), QIcon::Normal);
        icon.addPixmap(PlayerIcons::pixmap(symbol, QSize(side, side), dimmed), QIcon::Disabled);
    }
    return icon;
}

QImage painted(const QIcon& icon, const QRect& rect, QIcon::Mode mode)
{
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, rect, Qt::AlignCenter, mode);
    return image;
}

TEST(PlayerIconsTest, AnIconAnswersAsItsPixmapsDrawnAtOnce)
{
    const QString symbol = QStringLiteral("play.fill");
    const QColor tint(0x30, 0x8c, 0xc6);
    ASSERT_TRUE(PlayerIcons::contains(symbol));
    const QIcon expected = drawnAtOnce(symbol, tint);
    // One icon answering request after request (its pixmaps drawn as they are asked for), and a
    // fresh icon for each request (nothing drawn before it).
    const QIcon used = PlayerIcons::icon(symbol, tint);
    ASSERT_FALSE(used.isNull());
    const QIcon copy = used;  // copies share what is drawn

    const QList<QIcon::Mode> modes{QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    const QList<QSize> sizes{QSize(100, 100), QSize(20, 20), QSize(16, 16), QSize(40, 28), QSize(8, 8),
                             QSize(24, 24), QSize(50, 50), QSize(28, 40)};
    for (QIcon::Mode mode : modes) {
        for (const QSize& size : sizes) {
            const QImage want = expected.pixmap(size, mode).toImage();
            const QIcon fresh = PlayerIcons::icon(symbol, tint);
            EXPECT_EQ(fresh.actualSize(size, mode), expected.actualSize(size, mode)) << mode << " " << size.width();
            EXPECT_TRUE(PlayerIcons::icon(symbol, tint).pixmap(size, mode).toImage() == want) << mode << " " << size.width();
            EXPECT_EQ(used.actualSize(size, mode), expected.actualSize(size, mode)) << mode << " " << size.width();
            EXPECT_TRUE(used.pixmap(size, mode).toImage() == want) << mode << " " << size.width();
            EXPECT_TRUE(copy.pixmap(size, mode).toImage() == want) << mode << " " << size.width();
        }
        for (const QRect& rect : {QRect(0, 0, 16, 16), QRect(10, 5, 50, 30), QRect(0, 0, 120, 120), QRect(3, 3, 18, 40)}) {
            const QImage want = painted(expected, rect, mode);
            EXPECT_TRUE(painted(PlayerIcons::icon(symbol, tint), rect, mode) == want) << mode << " " << rect.width();
            EXPECT_TRUE(painted(used, rect, mode) == want) << mode << " " << rect.width();
        }
    }
    for (QIcon::Mode mode : modes) {
        EXPECT_EQ(PlayerIcons::icon(symbol, tint).availableSizes(mode), expected.availableSizes(mode)) << mode;
        EXPECT_EQ(used.availableSizes(mode), expected.availableSizes(mode)) << mode;
    }
}

TEST(PlayerIconsTest, AnUnknownNameGivesANullIconAndPixmap)
{
    EXPECT_FALSE(PlayerIcons::contains(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(PlayerIcons::icon(QStringLiteral("no.such.symbol"), Qt::black).isNull());
    EXPECT_TRUE(PlayerIcons::pixmap(QStringLiteral("no.such.symbol"), QSize(16, 16), Qt::black).isNull());
}

}  // namespace
