#include "ui/player/SubtitleOverlayView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

struct CentreCase {
    const char* name;
    QSizeF view;
    QRectF frame;
    double percent;
    bool active;
    double offset;
    double translation;
    QPointF expected;
};

TEST(SubtitleOverlayPlacement, BlockCentreTable)
{
    const CentreCase cases[] = {
        {"zero frame means whole view", {800, 600}, {}, 0.5, false, 0, 0, {400, 300}},
        {"inside the picture", {800, 600}, {100, 50, 400, 300}, 0.88, false, 0, 0, {300, 50 + 0.88 * 300}},
        {"inactive offset is ignored", {800, 600}, {100, 50, 400, 300}, 0.88, false, -0.5, 0, {300, 314}},
        {"active offset moves by its share", {800, 600}, {100, 50, 400, 300}, 0.88, true, -0.5, 0, {300, 164}},
        {"live drag adds pixels", {800, 600}, {100, 50, 400, 300}, 0.88, true, -0.5, 12, {300, 176}},
        {"area under 1 px counts as 1", {800, 600}, {10, 20, 200, 0.25}, 0.5, true, 1.0, 0, {110, 21.5}},
    };
    for (const CentreCase& c : cases) {
        const QPointF centre = SubtitleOverlayView::blockCentre(c.view, c.frame, c.percent, c.active, c.offset, c.translation);
        EXPECT_NEAR(centre.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(centre.y(), c.expected.y(), 1e-9) << c.name;
    }
}

TEST(SubtitleOverlayPlacement, DragEndAccumulatesAndClamps)
{
    struct Case {
        const char* name;
        double translation, height, percent;
        bool active;
        double offset;
        double expected;
    };
    const Case cases[] = {
        {"first drag sets the offset", -60, 600, 0.88, false, 0.3, -0.1},
        {"second drag adds to the first", -60, 600, 0.88, true, -0.1, -0.2},
        {"up by twice the height stops at 5 %", -1200, 600, 0.88, false, 0, 0.05 - 0.88},
        {"down past the bottom stops at 95 %", 600, 600, 0.88, true, 0, 0.95 - 0.88},
        {"the sum is clamped again", -300, 600, 0.5, true, -0.3, 0.05 - 0.5},
        {"zero height divides by 1", 0.25, 0, 0.5, false, 0, 0.25},
    };
    for (const Case& c : cases) {
        const auto result = SubtitleOverlayView::endDrag(c.translation, c.height, c.percent, c.active, c.offset);
        EXPECT_NEAR(result.offsetY, c.expected, 1e-12) << c.name;
        EXPECT_TRUE(result.isActive) << c.name;
    }
}

TEST(SubtitleOverlayPlacement, OutlineOffsets)
{
    EXPECT_TRUE(SubtitleOverlayView::outlineOffsets(0, 1).isEmpty());
    EXPECT_TRUE(SubtitleOverlayView::outlineOffsets(-2, 1.5).isEmpty());
    const QList<QPointF> expected{{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {3, 0}, {-3, 3}, {0, 3}, {3, 3}};
    EXPECT_EQ(SubtitleOverlayView::outlineOffsets(2, 1.5), expected);
}

class SubtitleOverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.resize(800, 450);
        area.setAutoFillBackground(true);
        QPalette palette = area.palette();
        palette.setColor(QPalette::Window, QColor(0, 160, 0));
        area.setPalette(palette);
        view = new SubtitleOverlayView(&area);
        style = SubtitleStylePreset::builtInPresets().value(0);
        style.textColor = {1, 1, 1, 1};
        style.strokeColor = {0, 0, 0, 1};
        style.strokeWidth = 2;
        style.shadowColor = {0, 0, 0, 0};
        style.backgroundOpacity = 0;
        style.horizontalPadding = 10;
        style.verticalPadding = 4;
        style.fontSize = 24;
        style.verticalPositionPercent = 0.88;
        view->setStyle(style);
        view->setVideoFrame(QRectF(100, 0, 600, 450));
    }

    void sendMouse(QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, local, view->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // Pixels of the grabbed area close to the outline colour (black).
    int darkPixels()
    {
        const QImage image = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 40)
                    ++count;
        return count;
    }

    QWidget area;
    SubtitleOverlayView* view = nullptr;
    SubtitleStylePreset style;
};

TEST_F(SubtitleOverlayViewTest, BlockIsCentredAtThePositionAndAtMostNinetyPercentWide)
{
    view->setText(QStringLiteral("Short line"));
    const QRectF shortBlock = view->blockRect();
    EXPECT_NEAR(shortBlock.center().x(), 400, 0.5);
    EXPECT_NEAR(shortBlock.center().y(), 0.88 * 450, 0.5);
    EXPECT_LT(shortBlock.width(), 0.9 * 600) << "short text keeps its own width";

    view->setText(QString(QStringLiteral("A long subtitle line that has to wrap ")).repeated(6));
    const QRectF longBlock = view->blockRect();
    EXPECT_LE(longBlock.width(), 0.9 * 600 + 1e-9);
    EXPECT_GT(longBlock.height(), 2 * shortBlock.height()) << "wrapped rows all stay";
    EXPECT_NEAR(longBlock.center().y(), 0.88 * 450, 0.5);
    // The widget holds the block, as far as the area reaches.
    EXPECT_TRUE(view->geometry().contains(longBlock.toAlignedRect() & area.rect()));
}

TEST_F(SubtitleOverlayViewTest, FontScaleEnlargesTheFontOnly)
{
    view->setText(QStringLiteral("Scaled"));
    const QRectF normal = view->blockRect();
    EXPECT_EQ(view->textFont().pixelSize(), 24);
    view->setFontScale(1.5);
    EXPECT_EQ(view->textFont().pixelSize(), 36);
    EXPECT_GT(view->blockRect().height(), normal.height());
    // Padding is not scaled: the block grows by the text alone.
    const double normalText = normal.height() - 2 * style.verticalPadding;
    const double scaledText = view->blockRect().height() - 2 * style.verticalPadding;
    EXPECT_NEAR(scaledText / normalText, 1.5, 0.15);
}

TEST_F(SubtitleOverlayViewTest, DragNeedsFivePixelsAndReportsTheClampedOffset)
{
    view->setText(QStringLiteral("Drag me"));
    QSignalSpy ended(view, &SubtitleOverlayView::dragEnded);
    const QPointF start = view->rect().center();

    // Under the minimum distance: no drag, nothing reported, the block stays.
    const QRectF resting = view->blockRect();
    sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, start + QPointF(3, -3), Qt::LeftButton);
    EXPECT_EQ(view->currentDragTranslation(), 0);
    sendMouse(QEvent::MouseButtonRelease, start + QPointF(3, -3), Qt::NoButton);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(view->blockRect(), resting);

    // A real drag follows the pointer and ends with offset = translation ÷ height.
    const QPointF globalStart = view->mapToGlobal(start);
    sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, start + QPointF(0, -45), Qt::LeftButton);
    EXPECT_EQ(view->currentDragTranslation(), -45);
    EXPECT_NEAR(view->blockRect().center().y(), resting.center().y() - 45, 0.5);
    // Positions are read globally, so the block moving under the pointer does not matter.
    const QPointF globalEnd = globalStart + QPointF(0, -90);
    QMouseEvent release(QEvent::MouseButtonRelease, view->mapFromGlobal(globalEnd), globalEnd, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_NEAR(ended.at(0).at(0).toDouble(), -90.0 / 450, 1e-9);
    EXPECT_TRUE(ended.at(0).at(1).toBool());
    EXPECT_EQ(view->currentDragTranslation(), 0);
    EXPECT_NEAR(view->blockRect().center().y(), 0.88 * 450 - 90, 0.5);
}

TEST_F(SubtitleOverlayViewTest, OutlineIsDrawnOnlyWhenTheStrokeIsOn)
{
    view->setText(QStringLiteral("Outline 자막"));
    ASSERT_TRUE(view->isVisibleTo(&area));
    const int withStroke = darkPixels();
    EXPECT_GT(withStroke, 50);

    style.strokeWidth = 0;
    view->setStyle(style);
    EXPECT_EQ(darkPixels(), 0);

    style.strokeWidth = -1;
    view->setStyle(style);
    EXPECT_EQ(darkPixels(), 0);
}

TEST_F(SubtitleOverlayViewTest, BackgroundUsesItsAlphaTimesTheOpacity)
{
    style.strokeWidth = 0;
    style.backgroundColor = {1, 0, 0, 1};
    style.backgroundOpacity = 0.5;
    style.backgroundCornerRadius = 0;
    view->setStyle(style);
    view->setText(QStringLiteral("Background"));
    const QImage image = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Just inside the block's corner: half red over the green area.
    const QPoint corner = view->blockRect().topLeft().toPoint() + QPoint(2, 2);
    const QColor pixel = image.pixelColor(corner);
    EXPECT_NEAR(pixel.red(), 128, 3);
    EXPECT_NEAR(pixel.green(), 80, 3);
}

TEST_F(SubtitleOverlayViewTest, AHugeCueStaysWithinItsArea)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString huge = lines.join(u'\n');
    view->setText(QStringLiteral("Short line"));
    const QRectF shortBlock = view->blockRect();

    const struct {
        const char* name;
        QRectF frame;
        QRectF area;  // where the block may be
    } cases[] = {
        {"whole view", QRectF(), QRectF(0, 0, 800, 450)},
        {"letterboxed picture", QRectF(0, 75, 800, 300), QRectF(0, 75, 800, 300)},
        {"a sliver of a picture", QRectF(100, 200, 600, 20), QRectF(100, 200, 600, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setVideoFrame(c.frame);
        view->setText(huge);
        ASSERT_TRUE(view->isVisibleTo(&area));
        EXPECT_LE(view->blockRect().height(), c.area.height() + 1e-9);
        EXPECT_TRUE(area.rect().contains(view->geometry()));
        EXPECT_LE(view->height(), area.height());
        // Drawn: the first lines show.
        EXPECT_GT(darkPixels(), 0);
        view->setText(QStringLiteral("Short line"));
    }
    view->setVideoFrame(QRectF(100, 0, 600, 450));
    EXPECT_EQ(view->blockRect(), shortBlock);
}

TEST_F(SubtitleOverlayViewTest, EmptyTextHidesTheLine)
{
    view->setText(QStringLiteral("Line"));
    EXPECT_TRUE(view->isVisibleTo(&area));
    view->setText(QString());
    EXPECT_FALSE(view->isVisibleTo(&area));
}

}  // namespace
