/*
 * Derives the fonts and colours of the settings window from the application font and a widget's
 * palette, and builds labels, dividers and icons with them. The text styles share one scaling
 * function, so they keep their proportions to the application font. What a widget has been given
 * is a snapshot: it is not updated here when the font or palette changes later.
 */
#include "ui/settings/SettingsStyle.h"

#include "ui/player/PlayerIcons.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>

// Stands outside the namespace because Q_INIT_RESOURCE can't be used inside one. The static local
// makes the registration run once.
static void initSettingsIconResources()
{
    // Resources of a static library are registered only when asked for by name.
    static const bool done = [] {
        Q_INIT_RESOURCE(SettingsIcons);
        return true;
    }();
    (void)done;
}

namespace SettingsStyle {

namespace {

QFont scaled(double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead and cut
    // to a whole number: 13 px times 0.85 is 11.05, which gives 11.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, int(font.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}

}  // namespace

QFont body() { return scaled(1.0); }
QFont caption() { return scaled(0.85); }
QFont caption2() { return scaled(0.8); }
QFont headline() { return scaled(1.0, QFont::Bold); }
QFont subheadline() { return scaled(0.92); }
QFont title2() { return scaled(1.45, QFont::DemiBold); }

QFont monospacedDigits(const QFont& font)
{
    QFont mono = font;
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    return mono;
}

QColor secondaryText(const QWidget* widget)
{
    QColor text = (widget ? widget->palette() : QPalette()).color(QPalette::WindowText);
    text.setAlphaF(0.6);
    return text;
}

QColor cardBackground(const QWidget* widget)
{
    const QColor window = (widget ? widget->palette() : QPalette()).color(QPalette::Window);
    // The factors are percentages of the colour's brightness value. A dark window needs the larger
    // step for the card to stand out: a grey of 40 becomes 52.
    return window.lightness() > 128 ? window.lighter(104) : window.lighter(130);
}

QColor accent(const QWidget* widget)
{
    return (widget ? widget->palette() : QPalette()).color(QPalette::Highlight);
}

void setSecondary(QLabel* label, bool secondary)
{
    QPalette palette = label->palette();
    // Both colours come from the parent, because the label's own palette may already hold the
    // faded text and switching back needs the full colour.
    const QColor text = secondary ? secondaryText(label->parentWidget())
                                  : (label->parentWidget() ? label->parentWidget()->palette() : QPalette())
                                        .color(QPalette::WindowText);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
}

QLabel* label(const QFont& font, bool secondary, QWidget* parent)
{
    auto* text = new QLabel(parent);
    text->setFont(font);
    text->setTextFormat(Qt::PlainText);
    if (secondary)
        setSecondary(text, true);
    return text;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain HLine is drawn in the WindowText colour, so fading that to 15 % fades the line.
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.15);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

}  // namespace SettingsStyle

namespace SettingsStyle {

QPixmap symbol(const QString& name, int size, const QColor& tint)
{
    initSettingsIconResources();
    return PlayerIcons::pixmap(name, QSize(size, size), tint);
}

QIcon icon(const QString& name, const QColor& tint)
{
    initSettingsIconResources();
    return PlayerIcons::icon(name, tint);
}

}  // namespace SettingsStyle
