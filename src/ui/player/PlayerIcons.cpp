#include "ui/player/PlayerIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QMap>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

static void initPlayerIconResources()
{
    // Resources of a static library are registered only when asked for by name.
    static const bool done = [] {
        Q_INIT_RESOURCE(PlayerIcons);
        return true;
    }();
    (void)done;
}

namespace PlayerIcons {

namespace {

QString pathOf(const QString& symbol)
{
    return QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
}

// The sides the icon is drawn at, in its normal and its disabled (30 %) form.
constexpr int kSides[] = {16, 24, 32, 48, 64, 96};

// The side an icon made of all the sides picks for a request of `size`: the smallest one of
// at least its area, else the largest (how Qt's pixmap icons choose among their pixmaps).
int sideFor(const QSize& size)
{
    const qint64 area = qint64(qMax(0, size.width())) * qMax(0, size.height());
    for (int side : kSides) {
        if (qint64(side) * side >= area)
            return side;
    }
    return kSides[std::size(kSides) - 1];
}

// Draws the icon's pixmaps when they are first asked for, not when the icon is made: a window
// sets many icons that are not on screen at first (menus, hidden panels), and drawing each at
// every side held up its construction and first paint by tens of milliseconds. A request draws
// the side it needs (both forms); as that is the side the complete icon would pick, and no side
// drawn so far lies between it and the request, every answer is the complete icon's.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString symbol, QColor tint)
        : m_symbol(std::move(symbol)), m_tint(tint), m_drawn(std::make_shared<Drawn>())
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The icon fits a square pixmap into `rect`, then asks for it at the device's ratio.
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatioF() : qApp->devicePixelRatio();
        const int shorter = qMin(rect.width(), rect.height());
        for (const QSize& size : {rect.size(), QSize(shorter, shorter)}) {
            drawSideFor(size);
            drawSideFor(size * ratio);
        }
        m_drawn->icon.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        drawSideFor(size);
        // At a ratio of 1 the icon hands the request to its engine unchanged.
        return m_drawn->icon.pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The complete icon's pixmap for a size comes at its actual size for that size.
        const QPixmap fitted = pixmap(size, mode, state);
        return fitted.isNull() ? QSize() : fitted.size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        for (int side : kSides)
            drawSide(side);
        return m_drawn->icon.availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("PlayerIcons"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct Drawn {
        QIcon icon;
        // Each side drawn so far: the normal and the disabled form.
        QMap<int, std::pair<QPixmap, QPixmap>> sides;
    };

    void drawSideFor(const QSize& size) { drawSide(sideFor(size)); }
    void drawSide(int side)
    {
        if (m_drawn->sides.contains(side))
            return;
        QColor dimmed = m_tint;
        dimmed.setAlphaF(m_tint.alphaF() * 0.3);
        m_drawn->sides.insert(side, {PlayerIcons::pixmap(m_symbol, QSize(side, side), m_tint),
                                     PlayerIcons::pixmap(m_symbol, QSize(side, side), dimmed)});
        // Smallest side first, the order of the complete icon.
        QIcon icon;
        for (const auto& [normal, disabled] : std::as_const(m_drawn->sides)) {
            icon.addPixmap(normal, QIcon::Normal);
            icon.addPixmap(disabled, QIcon::Disabled);
        }
        m_drawn->icon = icon;
    }

    QString m_symbol;
    QColor m_tint;
    // Shared with the clones, so that each side is drawn once.
    std::shared_ptr<Drawn> m_drawn;
};

}  // namespace

bool contains(const QString& symbol)
{
    initPlayerIconResources();
    return QFile::exists(pathOf(symbol));
}

QPixmap pixmap(const QString& symbol, QSize size, const QColor& tint, qreal devicePixelRatio)
{
    initPlayerIconResources();
    QSvgRenderer renderer(pathOf(symbol));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    const QSize pixels(qCeil(size.width() * devicePixelRatio), qCeil(size.height() * devicePixelRatio));
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    // Ink (dark) keeps its coverage in the tint; cut-outs (light) become transparent.
    const QRgb ink = tint.rgb();
    const double tintAlpha = tint.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            const double lightness = qGray(p) / 255.0;
            const int alpha = int(std::lround(a * (1.0 - lightness) * tintAlpha));
            line[x] = qRgba(qRed(ink), qGreen(ink), qBlue(ink), alpha);
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(const QString& symbol, const QColor& tint)
{
    // An unknown name gives a null icon, as an icon without pixmaps is.
    if (!contains(symbol))
        return {};
    return QIcon(new DeferredIconEngine(symbol, tint));
}

}  // namespace PlayerIcons
