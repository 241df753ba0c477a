/*
 * Supplies the pieces from which job sheets are put together: text styling, small labels,
 * whole-state views, the dialog frame and the groups of chunk rows. A sheet calls
 * `buildSheetFrame` first and then adds items to its scroll layout, whose last entry must remain
 * the stretch placed there. The add and fill functions create widgets once and hand back pointers;
 * the show functions write new values through those pointers on a redraw. Many factories return a
 * widget without a parent, which belongs to the caller until a layout or scroll area adopts it.
 * Object names serve as lookup keys in one place, so they are more than decoration.
 */
#include "ui/jobs/JobSheetParts.h"

#include "core/LocalizationManager.h"
#include "core/PlaybackTimeFormat.h"
#include "ui/jobs/ElidedLabel.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace JobSheetParts {

namespace {

// The styles are factors on the given base: with a 10 point font, a caption is 8.5 and a large
// title 22.
double pointSize(TextStyle style, double base)
{
    switch (style) {
    case TextStyle::headline: return base * 1.1;
    case TextStyle::subheadline: return base;
    case TextStyle::caption: return base * 0.85;
    case TextStyle::caption2: return base * 0.8;
    case TextStyle::largeTitle: return base * 2.2;
    }
    return base;
}

// The console's rounded, faintly filled box.
class ConsoleBox : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // A scroll area's paint event concerns its viewport, so the painter must be opened on the
    // viewport and not on the box itself.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Mid);
        // Two opacities multiplied: the fill ends up at 0.175.
        fill.setAlphaF(0.5 * 0.35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(viewport()->rect()), 8, 8);
        QScrollArea::paintEvent(event);
    }
};

}  // namespace

// Sizes are given on a scale where 13 stands for the application font. With a 10 point application
// font, 13 gives 10 and 11 gives about 8.5.
double scaledPoints(double points)
{
    const double base = QApplication::font().pointSizeF();
    // A font set in pixels reports a point size of -1; 10 is used then, so that the result stays
    // positive.
    return (base > 0 ? base : 10.0) * points / 13.0;
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    setTextStyle(l, style);
    // Plain text keeps markup in a title or message from being interpreted; it is shown as typed.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The factor applies to the label's present size, so style a label once: a second caption call
// would shrink it to 0.85 of 0.85. Bold is switched on for a headline and not switched off for the
// other styles.
void setTextStyle(QLabel* l, TextStyle style)
{
    QFont font = l->font();
    font.setPointSizeF(pointSize(style, font.pointSizeF()));
    if (style == TextStyle::headline)
        font.setBold(true);
    l->setFont(font);
}

// Unlike `label`, the size does not derive from the widget's own font: the family is the system's
// fixed one and the size goes through `scaledPoints`.
QLabel* monoLabel(const QString& text, double size, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledPoints(size));
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Choosing a palette role instead of a fixed colour lets the text follow a change of palette.
void setSecondary(QLabel* l) { l->setForegroundRole(QPalette::PlaceholderText); }

// Only the WindowText role is recoloured. A label that also went through `setSecondary` draws with
// another role, so the colour would not show; use one or the other.
void setColour(QLabel* l, const QColor& colour)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
}

void setBold(QLabel* l)
{
    QFont font = l->font();
    font.setBold(true);
    l->setFont(font);
}

// Call it after the text is set: the tooltip is a copy taken now and does not follow a later
// `setText`.
void setSingleLine(QLabel* l)
{
    l->setWordWrap(false);
    l->setToolTip(l->text());
    // The ignored policy lets the layout squeeze the label below its text's width; the minimum of
    // 20 then keeps it from vanishing.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setMinimumWidth(20);
}

// Four digits are a minimum, not a limit: 7 becomes #0007 and 12345 becomes #12345.
QString chunkNumber(int index) { return u'#' + QString::asprintf("%04d", index); }

QLabel* chunkNumberLabel(int index)
{
    auto* l = monoLabel(chunkNumber(index), 11);
    l->setObjectName(QStringLiteral("chunkNumber"));
    setSecondary(l);
    return l;
}

QLabel* symbolLabel(const QString& symbol, const QColor& colour)
{
    auto* l = new QLabel(symbol);
    QFont font = l->font();
    font.setPointSizeF(scaledPoints(10));
    l->setFont(font);
    setColour(l, colour);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Truncated, not rounded, so that 100% does not appear early: 0.999 gives 99%.
QString percentText(double fraction) { return QString::number(qint64(std::trunc(fraction * 100))) + u'%'; }

QWidget* stageMessage(const QString& message)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("stageMessage"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 40, 0, 40);
    layout->setSpacing(12);
    layout->addStretch();
    auto* spinner = new QProgressBar(row);
    spinner->setObjectName(QStringLiteral("spinner"));
    // An empty range turns the progress bar into a busy indicator, so it needs no value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    layout->addWidget(spinner);
    auto* text = label(message, TextStyle::subheadline, row);
    text->setObjectName(QStringLiteral("stageMessageText"));
    setSecondary(text);
    layout->addWidget(text);
    layout->addStretch();
    return row;
}

QWidget* groupHeader(const QString& symbol, const QColor& tint, const QString& title, const QString& objectName)
{
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    auto* icon = label(symbol, TextStyle::caption, row);
    setColour(icon, tint);
    layout->addWidget(icon);
    auto* text = label(title, TextStyle::caption, row);
    // `addChunkGroup` finds the title by this name; rename it in both places or the group's title
    // pointer becomes null.
    text->setObjectName(QStringLiteral("groupTitle"));
    setBold(text);
    setSecondary(text);
    layout->addWidget(text);
    layout->addStretch();
    return row;
}

QScrollArea* consoleBox(const QString& text, double pointSize, int padding, int maxHeight, QWidget* parent)
{
    auto* box = new ConsoleBox(parent);
    box->setObjectName(QStringLiteral("consoleBox"));
    box->setFrameShape(QFrame::NoFrame);
    // The text label is resized to the viewport, so its word wrap follows the box's width and no
    // horizontal bar is needed.
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the wrapping width constant; one that came and went would
    // reflow the text.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* console = monoLabel(text, pointSize);
    console->setObjectName(QStringLiteral("consoleText"));
    console->setWordWrap(true);
    console->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    console->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    console->setContentsMargins(padding, padding, padding, padding);
    console->setAutoFillBackground(false);
    box->setWidget(console);
    box->viewport()->setAutoFillBackground(false);
    // An upper bound only: longer text is scrolled inside the box.
    box->setMaximumHeight(maxHeight);
    return box;
}

// Icon and message are always made. The console block depends on `showConsole` alone, so it can
// appear with an empty text, and its title is left out when empty.
QWidget* failureView(const QString& message, const QString& consoleTitle, const QString& consoleText, bool showConsole)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("failureView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 40, 0, 40);
    layout->setSpacing(12);
    auto* icon = label(QStringLiteral("⚠"), TextStyle::largeTitle, view);
    setColour(icon, kRed);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = label(message, TextStyle::subheadline, view);
    text->setObjectName(QStringLiteral("failureMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    setSecondary(text);
    layout->addWidget(text);
    if (showConsole) {
        auto* block = new QWidget(view);
        block->setObjectName(QStringLiteral("consoleBlock"));
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(8);
        if (!consoleTitle.isEmpty()) {
            auto* title = label(consoleTitle, TextStyle::caption, block);
            title->setObjectName(QStringLiteral("consoleTitle"));
            setBold(title);
            setSecondary(title);
            blockLayout->addWidget(title);
        }
        auto* box = consoleBox(consoleText, 11, 10, kConsoleMaxHeight, block);
        blockLayout->addWidget(box);
        layout->addWidget(block);
    }
    return view;
}

QWidget* cancellationView(const QString& message)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("cancellationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 40, 0, 40);
    layout->setSpacing(12);
    auto* icon = label(QStringLiteral("⊗"), TextStyle::largeTitle, view);
    setSecondary(icon);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = label(message, TextStyle::subheadline, view);
    text->setObjectName(QStringLiteral("cancellationMessage"));
    text->setAlignment(Qt::AlignHCenter);
    setSecondary(text);
    layout->addWidget(text);
    return view;
}

// A flat button with its own layout, so the whole row is clickable and can be reached by keyboard.
// `onClick` must hold a function, since it is connected without a test.
QWidget* cueRow(const SubtitleCue& cue, std::function<void()> onClick)
{
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("cueRow"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    auto* time = monoLabel(formatPlaybackTime(cue.startTime), 11, button);
    time->setObjectName(QStringLiteral("cueTime"));
    time->setFixedWidth(52);
    setColour(time, kBlue);
    layout->addWidget(time);
    auto* text = new ElidedLabel(cue.text, button);
    text->setObjectName(QStringLiteral("cueText"));
    QFont font = text->font();
    font.setPointSizeF(scaledPoints(12));
    text->setFont(font);
    layout->addWidget(text, 1);
    // The labels cover the button and would otherwise be the targets of the mouse; letting events
    // through leaves press, hover and cursor to the button.
    for (auto* child : {static_cast<QWidget*>(time), static_cast<QWidget*>(text)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button computes its size from its own text, which is empty here, and not from the
    // layout inside it. The height is therefore set by hand, after the font is final; the 4 is the
    // layout's top and bottom margin of 2 each.
    button->setMinimumHeight(text->sizeHint().height() + 4);
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

// Stacks header, divider, scroll region, divider and button bar, with the scroll region taking the
// spare height. The title and the three buttons are left without text; `titleButtons` labels the
// buttons. Everything made here ends up owned by the sheet, so the returned pointers are valid as
// long as it lives.
SheetFrame buildSheetFrame(QDialog* sheet, const QString& objectName)
{
    SheetFrame frame;
    sheet->setObjectName(objectName);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(560, 480);

    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(sheet);
    header->setObjectName(QStringLiteral("header"));
    frame.header = new QVBoxLayout(header);
    frame.header->setSpacing(8);
    frame.title = label({}, TextStyle::headline, header);
    frame.title->setObjectName(QStringLiteral("title"));
    frame.header->addWidget(frame.title);
    column->addWidget(header);
    column->addWidget(divider(sheet));

    auto* scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("scrollRegion"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    frame.scrollLayout = new QVBoxLayout(content);
    frame.scrollLayout->setSpacing(16);
    // Pushes the items to the top when they are shorter than the region. `addScrollItem` relies on
    // it being last.
    frame.scrollLayout->addStretch();
    // The content gets its layout before this call, as a scroll area requires for the widget to
    // show properly.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(divider(sheet));

    auto* buttons = new QWidget(sheet);
    buttons->setObjectName(QStringLiteral("buttonBar"));
    auto* buttonLayout = new QHBoxLayout(buttons);
    const auto button = [buttons](const QString& name) {
        auto* b = new QPushButton(buttons);
        b->setObjectName(name);
        // Keeps Enter in the dialog from pressing one of these buttons by default.
        b->setAutoDefault(false);
        return b;
    };
    frame.apply = button(QStringLiteral("applyButton"));
    buttonLayout->addWidget(frame.apply);
    buttonLayout->addStretch();
    frame.cancel = button(QStringLiteral("cancelButton"));
    buttonLayout->addWidget(frame.cancel);
    frame.close = button(QStringLiteral("closeButton"));
    buttonLayout->addWidget(frame.close);
    column->addWidget(buttons);
    return frame;
}

// Inserts just before the closing stretch: with two items and the stretch the count is 3, so the
// new one goes to index 2.
void addScrollItem(QVBoxLayout* scrollLayout, QWidget* item) { scrollLayout->insertWidget(scrollLayout->count() - 1, item); }

// Keeps one widget for the sheet's current state at a fixed place in the layout, and rebuilds it
// only when the key changes. The key must therefore reflect everything `build` draws from, such as
// the message; a difference missing from the key would leave the old widget standing. An empty key
// means that no widget is wanted.
void showStateItem(QVBoxLayout* scrollLayout, int position, QPointer<QWidget>& item, QString& itemKey,
                   const QString& key, const std::function<QWidget*()>& build)
{
    // The pointer is tested as well as the key: a QPointer turns null if the widget was destroyed
    // elsewhere, and the item is then built again.
    if (item && key == itemKey)
        return;
    if (item) {
        scrollLayout->removeWidget(item);
        // Deletion waits for the event loop, in case the call comes from an event of this very
        // widget; hiding takes it off the screen at once.
        item->hide();
        item->deleteLater();
        item = nullptr;
    }
    // Stored before the empty-key return, so that coming back to an earlier state counts as a
    // change.
    itemKey = key;
    if (key.isEmpty())
        return;
    item = build();
    // The old widget has left the layout by now, so `position` means the same place as before.
    scrollLayout->insertWidget(position, item);
}

void addCueRows(QVBoxLayout* layout, const QList<SubtitleCue>& cues, int limit, const std::function<void(double)>& seek)
{
    // The explicit type is needed because the size and the limit differ in type. With 12 cues and
    // a limit of 5, the first 5 get rows, appended to whatever the layout already holds.
    for (int i = 0; i < std::min<qsizetype>(cues.size(), limit); ++i) {
        // The handler keeps its own copy of the time and of `seek`, so it does not depend on the
        // list after this function returns.
        const double start = cues[i].startTime;
        layout->addWidget(cueRow(cues[i], [seek, start] { seek(start); }));
    }
}

// Fills a layout the caller made and returns the text label, which starts empty for the caller to
// set.
QLabel* fillResultHeading(QHBoxLayout* row, QWidget* parent)
{
    row->setSpacing(8);
    auto* icon = label(QStringLiteral("✔"), TextStyle::subheadline, parent);
    setColour(icon, kGreen);
    row->addWidget(icon);
    auto* text = label({}, TextStyle::subheadline, parent);
    text->setObjectName(QStringLiteral("resultHeadingText"));
    setBold(text);
    row->addWidget(text);
    row->addStretch();
    return text;
}

JobLine addJobLine(QHBoxLayout* row, QWidget* parent, const QString& firstName, const QString& secondName)
{
    JobLine line;
    // Change this text with `setFullText`, as a plain `setText` would leave the tooltip behind.
    line.mediaTitle = new ElidedLabel({}, parent);
    line.mediaTitle->setObjectName(QStringLiteral("mediaTitle"));
    setTextStyle(line.mediaTitle, TextStyle::subheadline);
    setSecondary(line.mediaTitle);
    // The title alone has a stretch, so it takes the spare width and elides when space is short,
    // while the two captions keep theirs.
    row->addWidget(line.mediaTitle, 1);
    line.first = label({}, TextStyle::caption, parent);
    line.first->setObjectName(firstName);
    setSecondary(line.first);
    row->addWidget(line.first);
    line.second = label({}, TextStyle::caption, parent);
    line.second->setObjectName(secondName);
    setSecondary(line.second);
    row->addWidget(line.second);
    return line;
}

// Makes the widgets that `showProgress` writes to; the range of 1000 here and the factor of 1000
// there belong together.
ProgressRows addProgressRows(QVBoxLayout* layout, QWidget* parent)
{
    ProgressRows rows;
    rows.bar = new QProgressBar(parent);
    rows.bar->setObjectName(QStringLiteral("overallProgress"));
    rows.bar->setRange(0, 1000);
    rows.bar->setTextVisible(false);
    rows.bar->setFixedHeight(6);
    layout->addWidget(rows.bar);
    auto* counterRow = new QHBoxLayout;
    rows.percent = label({}, TextStyle::caption, parent);
    rows.percent->setObjectName(QStringLiteral("overallPercent"));
    counterRow->addWidget(rows.percent);
    rows.counter = label({}, TextStyle::caption, parent);
    rows.counter->setObjectName(QStringLiteral("chunkCounter"));
    setSecondary(rows.counter);
    counterRow->addWidget(rows.counter);
    counterRow->addStretch();
    layout->addLayout(counterRow);
    return rows;
}

// The fraction is given apart from the counts and is not derived from them. With 0.25, 3 and 12,
// the bar stands at 250, the percent reads 25% and the counter (3/12 followed by the unit).
void showProgress(const ProgressRows& rows, double fraction, int done, qsizetype total, const QString& unit)
{
    // Clamped so that the value stays within the bar's range, since QProgressBar ignores values
    // outside it.
    rows.bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    rows.percent->setText(percentText(fraction));
    rows.counter->setText(u'(' + QString::number(done) + u'/' + QString::number(total) + u' ' + unit + u')');
}

// Groups appear in the order of these calls, each header directly above its rows. Both are added
// even before there are rows; `showChunkGroup` decides whether they are visible.
ChunkGroup addChunkGroup(QVBoxLayout* scrollLayout, const QString& symbol, const QColor& tint, const QString& name,
                         int spacing, int horizontalPadding)
{
    ChunkGroup group;
    group.header = groupHeader(symbol, tint, {}, name + QStringLiteral("Header"));
    group.title = group.header->findChild<QLabel*>(QStringLiteral("groupTitle"));
    group.rows = new ChunkRowColumn(spacing, horizontalPadding);
    group.rows->setObjectName(name);
    addScrollItem(scrollLayout, group.header);
    addScrollItem(scrollLayout, group.rows);
    return group;
}

// Call it on a redraw with the group's full list, not with changes: ids missing from `entries`
// lose their rows, and `makeRow` runs only for ids without one.
void showChunkGroup(const ChunkGroup& group, const QList<ChunkRowColumn::Entry>& entries,
                    const ChunkRowColumn::MakeRow& makeRow, const QString& title)
{
    // Done for an empty list too, so that old rows are removed and not merely hidden with the
    // group.
    group.rows->sync(entries, makeRow);
    group.header->setVisible(!entries.isEmpty());
    group.rows->setVisible(!entries.isEmpty());
    // A hidden group keeps its former title until it has entries again.
    if (!entries.isEmpty())
        group.title->setText(title);
}

QString chunkGroupTitle(ChunkRow::Kind kind, const QString& completedTitle)
{
    switch (kind) {
    case ChunkRow::Kind::processing: return tr3(QStringLiteral("Processing"), QStringLiteral("처리 중"), QStringLiteral("処理中"));
    case ChunkRow::Kind::failed: return tr3(QStringLiteral("Failed"), QStringLiteral("실패"), QStringLiteral("失敗"));
    // The completed group is worded by the caller, so this case leaves the switch for the return
    // below.
    case ChunkRow::Kind::completed: break;
    }
    return completedTitle;
}

// Fills both texts afresh on each call. `ChunkRow::update` compares them with what it shows, so a
// different result of `tr3` reaches an existing row.
void setFailure(ChunkRow::Content& content, const std::optional<QString>& errorMessage)
{
    // The fallback covers a missing message only; one that is present but empty is kept as it is.
    content.text = errorMessage.value_or(
        tr3(QStringLiteral("Unknown error"), QStringLiteral("알 수 없는 오류"), QStringLiteral("不明なエラー")));
    content.retryTitle = tr3(QStringLiteral("Retry"), QStringLiteral("재시도"), QStringLiteral("再試行"));
}

// Can be called again at any time to retitle the same buttons, as it sets nothing but their text.
void titleButtons(QPushButton* apply, QPushButton* cancel, QPushButton* close)
{
    apply->setText(tr3(QStringLiteral("Apply as Subtitles"), QStringLiteral("자막으로 적용"), QStringLiteral("字幕として適用")));
    cancel->setText(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")));
    close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
}

}  // namespace JobSheetParts
