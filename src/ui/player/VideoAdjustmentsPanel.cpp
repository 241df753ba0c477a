/*
 * Shows a card with one slider row each for brightness, contrast and saturation, all driven by a
 * single table of ranges and defaults. The model holds the values: a slider or restore button
 * writes to it through setValue(), and its change signals lead to refresh(), which brings labels,
 * sliders and buttons up to date. refresh() blocks slider signals so that this loop ends there.
 * Texts are set separately by retranslate(), at construction and on each language change.
 */
#include "ui/player/VideoAdjustmentsPanel.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/DoubleSlider.h"
#include "ui/player/PlayerIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QColor kSecondary = QColor::fromRgbF(1, 1, 1, 0.6);

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.15);"));
    return line;
}

}  // namespace

// The constructor, refresh() and retranslate() iterate over this table. Each entry gives the
// adjustment, its icon, the minimum, the maximum and the default; rows are found by
// index(adjustment), not by position in the table.
const std::array<VideoAdjustmentsPanel::Definition, 3>& VideoAdjustmentsPanel::adjustments()
{
    static const std::array<Definition, 3> definitions{{
        {Adjustment::brightness, "sun.max.fill", -1, 1, 0},
        {Adjustment::contrast, "circle.lefthalf.filled", 0, 2, 1},
        {Adjustment::saturation, "paintpalette.fill", 0, 2, 1},
    }};
    return definitions;
}

QString VideoAdjustmentsPanel::formatValue(Adjustment adjustment, double value)
{
    char text[64];
    // Brightness is centred on 0 and carries its sign, the others do not: 0.34 reads "+0.3" for
    // brightness, while a contrast of 1 reads "1.0".
    std::snprintf(text, sizeof text, adjustment == Adjustment::brightness ? "%+.1f" : "%.1f", value);
    return QString::fromLatin1(text);
}

QString VideoAdjustmentsPanel::label(Adjustment adjustment)
{
    switch (adjustment) {
    case Adjustment::brightness:
        return tr3(QStringLiteral("Brightness"), QStringLiteral("밝기"), QStringLiteral("明るさ"));
    case Adjustment::contrast:
        return tr3(QStringLiteral("Contrast"), QStringLiteral("대비"), QStringLiteral("コントラスト"));
    case Adjustment::saturation:
        return tr3(QStringLiteral("Saturation"), QStringLiteral("채도"), QStringLiteral("彩度"));
    }
    return {};
}

VideoAdjustmentsPanel::VideoAdjustmentsPanel(PlayerViewModel* vm, QWidget* parent) : QFrame(parent), m_vm(vm)
{
    setFixedWidth(280);
    // Leaves the area outside the rounded card transparent; paintEvent() draws the card itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"
                                 "QToolButton { border: none; background: transparent; }"
                                 "QPushButton { border: none; background: transparent; color: white; }"
                                 "QPushButton:disabled { color: rgba(255,255,255,0.35); }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.25));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    // The effect works from the painted pixels, so the shadow follows the card's rounded outline
    // and not the widget's rectangle.
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    auto* headerIcon = new QLabel(this);
    headerIcon->setPixmap(PlayerIcons::pixmap(QStringLiteral("slider.horizontal.3"), QSize(16, 16), kSecondary,
                                              devicePixelRatioF()));
    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_close = new QToolButton(this);
    m_close->setIcon(PlayerIcons::icon(QStringLiteral("xmark.circle.fill"), kSecondary));
    m_close->setIconSize(QSize(20, 20));
    m_close->setCursor(Qt::PointingHandCursor);
    header->addWidget(headerIcon);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(16, 14, 16, 14);
    rows->setSpacing(16);
    for (const Definition& definition : adjustments()) {
        Row& row = m_rows[index(definition.adjustment)];
        auto* rowLayout = new QVBoxLayout;
        rowLayout->setSpacing(6);
        auto* line = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setFixedWidth(16);
        icon->setPixmap(PlayerIcons::pixmap(QString::fromLatin1(definition.symbol), QSize(14, 14), kSecondary,
                                            devicePixelRatioF()));
        row.name = new QLabel(this);
        row.value = new QLabel(this);
        // A fixed width, right alignment and monospaced digits keep the row still while the number
        // changes.
        row.value->setFixedWidth(36);
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont caption = row.value->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        caption.setStyleHint(QFont::Monospace);
        caption.setFamilies({QStringLiteral("monospace")});
        row.value->setFont(caption);
        row.value->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
        row.restore = new QToolButton(this);
        row.restore->setIcon(PlayerIcons::icon(QStringLiteral("arrow.counterclockwise"), kSecondary));
        row.restore->setIconSize(QSize(12, 12));
        // Disabled restore buttons are drawn at 30 % opacity.
        row.restore->setGraphicsEffect(new QGraphicsOpacityEffect(row.restore));
        line->addWidget(icon);
        line->addWidget(row.name);
        line->addStretch(1);
        line->addWidget(row.value);
        line->addWidget(row.restore);
        row.slider = new DoubleSlider(this);
        row.slider->setTint(palette().color(QPalette::Active, QPalette::Highlight));
        // The range is set before valueChanged is connected, so a value change caused by it cannot
        // write to the model.
        row.slider->setRange(definition.minimum, definition.maximum);
        rowLayout->addLayout(line);
        rowLayout->addWidget(row.slider);
        rows->addLayout(rowLayout);

        const Adjustment adjustment = definition.adjustment;
        const double defaultValue = definition.defaultValue;
        // Dragging and restoring share one path into the model; neither touches the label
        // directly.
        connect(row.slider, &DoubleSlider::valueChanged, this,
                [this, adjustment](double value) { setValue(adjustment, value); });
        connect(row.restore, &QToolButton::clicked, this,
                [this, adjustment, defaultValue] { setValue(adjustment, defaultValue); });
    }
    column->addLayout(rows);
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 8, 0, 8);
    m_reset = new QPushButton(this);
    QFont small = m_reset->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_reset->setFont(small);
    m_reset->setCursor(Qt::PointingHandCursor);
    footer->addStretch(1);
    footer->addWidget(m_reset);
    footer->addStretch(1);
    column->addLayout(footer);

    // The panel does not hide itself here; it just clears the model's visibility flag.
    connect(m_close, &QToolButton::clicked, this, [this] { m_vm->setIsVideoAdjustmentsPanelVisible(false); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // These values repeat the defaults in adjustments() and must match them. If one differed,
        // refresh() would still see a changed value after a reset and leave the buttons enabled.
        m_vm->setBrightness(0);
        m_vm->setContrast(1);
        m_vm->setSaturation(1);
    });
    // A change of one value refreshes all three rows, because the reset button's state depends on
    // all of them.
    connect(m_vm, &PlayerViewModel::brightnessChanged, this, &VideoAdjustmentsPanel::refresh);
    connect(m_vm, &PlayerViewModel::contrastChanged, this, &VideoAdjustmentsPanel::refresh);
    connect(m_vm, &PlayerViewModel::saturationChanged, this, &VideoAdjustmentsPanel::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &VideoAdjustmentsPanel::retranslate);
    // Both calls need the finished rows. The labels have no text until the first, and the second
    // takes over values the model had before the panel was connected.
    retranslate();
    refresh();
}

double VideoAdjustmentsPanel::value(Adjustment adjustment) const
{
    switch (adjustment) {
    case Adjustment::brightness:
        return m_vm->brightness();
    case Adjustment::contrast:
        return m_vm->contrast();
    case Adjustment::saturation:
        return m_vm->saturation();
    }
    return 0;
}

// Writes to the model and leaves the widgets alone; they follow through the change signals.
void VideoAdjustmentsPanel::setValue(Adjustment adjustment, double value)
{
    switch (adjustment) {
    case Adjustment::brightness:
        m_vm->setBrightness(value);
        break;
    case Adjustment::contrast:
        m_vm->setContrast(value);
        break;
    case Adjustment::saturation:
        m_vm->setSaturation(value);
        break;
    }
}

void VideoAdjustmentsPanel::refresh()
{
    bool anyChanged = false;
    for (const Definition& definition : adjustments()) {
        Row& row = m_rows[index(definition.adjustment)];
        const double current = value(definition.adjustment);
        // Exact comparison: any difference counts, even one the label rounds away.
        const bool changed = current != definition.defaultValue;
        // Accumulates over the rows, so the reset button is enabled as soon as one value differs
        // from its default. A brightness of 0.04 reads "+0.0" but still counts.
        anyChanged = anyChanged || changed;
        row.value->setText(formatValue(definition.adjustment, current));
        row.restore->setEnabled(changed);
        // The cast relies on the constructor having given each restore button an opacity effect;
        // another kind of effect there would break it.
        static_cast<QGraphicsOpacityEffect*>(row.restore->graphicsEffect())->setOpacity(changed ? 1.0 : 0.3);
        // Without the blocker, moving the slider would emit valueChanged and write the value back
        // to the model, including any rounding the slider applies. It lasts for this row's
        // iteration.
        const QSignalBlocker blocker(row.slider);
        row.slider->setValue(current);
    }
    m_reset->setEnabled(anyChanged);
}

// The numbers do not depend on the language, so a language change needs no refresh().
void VideoAdjustmentsPanel::retranslate()
{
    m_title->setText(tr3(QStringLiteral("Video Adjustments"), QStringLiteral("영상 조절"), QStringLiteral("映像調整")));
    const QString restoreHelp =
        tr3(QStringLiteral("Restore Default"), QStringLiteral("기본값으로 복원"), QStringLiteral("デフォルトに戻す"));
    for (const Definition& definition : adjustments()) {
        Row& row = m_rows[index(definition.adjustment)];
        row.name->setText(label(definition.adjustment));
        row.restore->setToolTip(restoreHelp);
    }
    m_reset->setText(tr3(QStringLiteral("Reset"), QStringLiteral("초기화"), QStringLiteral("リセット")));
}

void VideoAdjustmentsPanel::paintEvent(QPaintEvent*)
{
    // A dark translucent card with rounded corners stands in for the platform's material.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, QColor::fromRgbF(0.12, 0.12, 0.13, 0.86));
}
