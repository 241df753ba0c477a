#include "ui/player/PlayerIcons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>
#include <memory>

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

// The normal and disabled forms at the sizes the widgets ask for.
QIcon drawnIcon(const QString& symbol, const QColor& tint)
{
    QIcon result;
    QColor dimmed = tint;
    dimmed.setAlphaF(tint.alphaF() * 0.3);
    for (int side : {16, 24, 32, 48, 64, 96}) {
        result.addPixmap(pixmap(symbol, QSize(side, side), tint), QIcon::Normal);
        result.addPixmap(pixmap(symbol, QSize(side, side), dimmed), QIcon::Disabled);
    }
    return result;
}

// Draws the icon's pixmaps when the icon is first drawn or measured, not when it is made: a
// window sets many icons that are not on screen at first (menus, hidden panels), and drawing
// each at every size held up the first window by tens of milliseconds. Everything is answered
// by the drawn icon, as if it had been made at once.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString symbol, QColor tint)
        : m_symbol(std::move(symbol)), m_tint(tint), m_drawn(std::make_shared<std::optional<QIcon>>())
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // At a ratio of 1 the icon hands the request to its engine unchanged.
        return drawn().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The drawn icon's pixmap for a size comes at its actual size for that size.
        const QPixmap fitted = pixmap(size, mode, state);
        return fitted.isNull() ? QSize() : fitted.size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("PlayerIcons"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& drawn()
    {
        if (!m_drawn->has_value())
            *m_drawn = drawnIcon(m_symbol, m_tint);
        return **m_drawn;
    }

    QString m_symbol;
    QColor m_tint;
    // Shared with the clones, so that the pixmaps are drawn once.
    std::shared_ptr<std::optional<QIcon>> m_drawn;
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
