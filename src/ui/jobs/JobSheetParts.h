#pragma once

#include "core/SubtitleCue.h"
#include "ui/jobs/ChunkRowColumn.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ElidedLabel;
class QBoxLayout;
class QHBoxLayout;
class QProgressBar;
class QDialog;
class QPushButton;
class QVBoxLayout;
class QScrollArea;
class QFrame;
class QLabel;
class QWidget;

// Building blocks shared by the two job progress sheets.
namespace JobSheetParts {

inline const QColor kBlue{0x0a, 0x84, 0xff};
inline const QColor kRed{0xff, 0x45, 0x3a};
inline const QColor kGreen{0x30, 0xd1, 0x58};
inline const QColor kOrange{0xff, 0x9f, 0x0a};

enum class TextStyle { headline, subheadline, caption, caption2, largeTitle };

// A font size given in the points of a 13-point interface, on this interface's own scale.
double scaledPoints(double points);

QLabel* label(const QString& text, TextStyle style, QWidget* parent = nullptr);
// Gives the label the font of the style.
void setTextStyle(QLabel* label, TextStyle style);
QLabel* monoLabel(const QString& text, double pointSize, QWidget* parent = nullptr);
void setSecondary(QLabel* label);
void setColour(QLabel* label, const QColor& colour);
void setBold(QLabel* label);
// Shows one line, cut at the end, with the whole text in the tooltip.
void setSingleLine(QLabel* label);

// "#" and the index with at least four digits.
QString chunkNumber(int index);
// The chunk number in 11-point monospace, secondary colour.
QLabel* chunkNumberLabel(int index);
// A status symbol at 10 points in the given colour.
QLabel* symbolLabel(const QString& symbol, const QColor& colour);
// A sunken horizontal rule.
QFrame* divider(QWidget* parent);
// The value × 100 truncated toward zero, followed by "%".
QString percentText(double fraction);

// A spinner and the message, centred, with 40 points above and below.
QWidget* stageMessage(const QString& message);
// The symbol and bold title above a group of chunk rows.
QWidget* groupHeader(const QString& symbol, const QColor& tint, const QString& title, const QString& objectName);
// The job log, selectable, in a rounded, faintly filled box that scrolls once it is taller than
// `maxHeight`; named "consoleBox" and "consoleText".
QScrollArea* consoleBox(const QString& text, double pointSize, int padding, int maxHeight, QWidget* parent = nullptr);
// A red triangle, the message and, when given, the console block (title may be empty).
QWidget* failureView(const QString& message, const QString& consoleTitle, const QString& consoleText, bool showConsole);
QWidget* cancellationView(const QString& message);
// One result row: start time in blue and the text; clicking it calls `onClick`.
QWidget* cueRow(const SubtitleCue& cue, std::function<void()> onClick);

// Result rows for the first `limit` cues; clicking one calls `seek` with its start time.
void addCueRows(QVBoxLayout* layout, const QList<SubtitleCue>& cues, int limit, const std::function<void(double)>& seek);
// Fills `row` with the result heading: a green check and the bold "resultHeadingText", which it
// returns; 8 points apart, the rest of the row left empty.
QLabel* fillResultHeading(QHBoxLayout* row, QWidget* parent);

// The line that names the job: the media title (elided, secondary) taking the room, then two
// secondary captions named `firstName` and `secondName`.
struct JobLine {
    ElidedLabel* mediaTitle = nullptr;
    QLabel* first = nullptr;
    QLabel* second = nullptr;
};
JobLine addJobLine(QHBoxLayout* row, QWidget* parent, const QString& firstName, const QString& secondName);

// The job's overall progress: a thin bar ("overallProgress") and under it the percent
// ("overallPercent") and the counter ("chunkCounter").
struct ProgressRows {
    QProgressBar* bar = nullptr;
    QLabel* percent = nullptr;
    QLabel* counter = nullptr;
};
ProgressRows addProgressRows(QVBoxLayout* layout, QWidget* parent);
// The bar at `fraction` (held within 0...1), its percent, and "(done/total unit)".
void showProgress(const ProgressRows& rows, double fraction, int done, qsizetype total, const QString& unit);

// One group of chunk rows in the scrolling region: its header (symbol and title) and its column.
struct ChunkGroup {
    QWidget* header = nullptr;
    QLabel* title = nullptr;
    ChunkRowColumn* rows = nullptr;
};
// Adds the header ("<name>Header") and the column ("<name>") before the closing stretch.
ChunkGroup addChunkGroup(QVBoxLayout* scrollLayout, const QString& symbol, const QColor& tint, const QString& name,
                         int spacing, int horizontalPadding);
// Shows `entries` in the group (new rows made by `makeRow`); the header, titled `title`, and the
// column stand only while there is an entry.
void showChunkGroup(const ChunkGroup& group, const QList<ChunkRowColumn::Entry>& entries,
                    const ChunkRowColumn::MakeRow& makeRow, const QString& title);

// How a group of a job's chunks is drawn; the chunk status type is the job's own.
template <typename ChunkStatus>
struct ChunkGroupSpec {
    ChunkStatus status;
    const char* symbol;
    QColor tint;
    const char* name;
    int spacing;
};
template <typename ChunkStatus>
ChunkGroup addChunkGroup(QVBoxLayout* scrollLayout, const ChunkGroupSpec<ChunkStatus>& spec, int horizontalPadding)
{
    return addChunkGroup(scrollLayout, QString::fromUtf8(spec.symbol), spec.tint, QString::fromUtf8(spec.name),
                         spec.spacing, horizontalPadding);
}

// The row kind of a chunk status: processing, failed, else completed.
template <typename ChunkStatus>
ChunkRow::Kind rowKind(ChunkStatus status)
{
    switch (status) {
    case ChunkStatus::processing: return ChunkRow::Kind::processing;
    case ChunkStatus::failed: return ChunkRow::Kind::failed;
    default: return ChunkRow::Kind::completed;
    }
}
// "Processing", "Failed", or `completedTitle` for the completed group.
QString chunkGroupTitle(ChunkRow::Kind kind, const QString& completedTitle);
// The entries of the chunks in `status`, in the chunks' order; none without a job.
template <typename Chunk, typename ChunkStatus, typename Content>
QList<ChunkRowColumn::Entry> chunkEntries(const QList<Chunk>* chunks, ChunkStatus status, Content content)
{
    QList<ChunkRowColumn::Entry> entries;
    if (chunks) {
        for (const Chunk& chunk : *chunks)
            if (chunk.status == status)
                entries.append({chunk.id, content(chunk)});
    }
    return entries;
}
// A failed row's text (the error, or "Unknown error") and its Retry title.
void setFailure(ChunkRow::Content& content, const std::optional<QString>& errorMessage);

// Gives the three buttons of the sheet's bar their titles.
void titleButtons(QPushButton* apply, QPushButton* cancel, QPushButton* close);

inline constexpr int kConsoleMaxHeight = 180;

// The frame of both job sheets: window-modal, 560 × 480; a header whose first item is the title,
// a divider, the scrolling region, a divider and the bar of Apply (leading), Cancel and Close.
struct SheetFrame {
    QVBoxLayout* header = nullptr;  // the sheet adds what follows the title
    QLabel* title = nullptr;
    QVBoxLayout* scrollLayout = nullptr;  // items stand before its closing stretch
    QPushButton* apply = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* close = nullptr;
};
SheetFrame buildSheetFrame(QDialog* sheet, const QString& objectName);
// Adds an item before the scrolling region's closing stretch.
void addScrollItem(QVBoxLayout* scrollLayout, QWidget* item);
// The one item of the scrolling region that shows a state (a stage message, the failure, the
// cancellation): made by `build` at `position` when `key` differs from the key it was made for,
// kept as it is otherwise; an empty key takes it away. The old item goes later (a redraw can
// come from inside one of its own buttons).
void showStateItem(QVBoxLayout* scrollLayout, int position, QPointer<QWidget>& item, QString& itemKey,
                   const QString& key, const std::function<QWidget*()>& build);

}  // namespace JobSheetParts
