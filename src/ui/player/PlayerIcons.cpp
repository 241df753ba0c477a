#include "ui/player/PlayerIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>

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
    QIcon result;
    QColor dimmed = tint;
    dimmed.setAlphaF(tint.alphaF() * 0.3);
    for (int side : {16, 24, 32, 48, 64, 96}) {
        result.addPixmap(pixmap(symbol, QSize(side, side), tint), QIcon::Normal);
        result.addPixmap(pixmap(symbol, QSize(side, side), dimmed), QIcon::Disabled);
    }
    return result;
}

}  // namespace PlayerIcons
