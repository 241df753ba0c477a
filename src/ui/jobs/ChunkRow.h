#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;

// One chunk's row in a job progress sheet: processing (number, time range, bar, percent),
// failed (mark, number, error text, Retry) or completed (mark, number, time range when given,
// first cue when there is one). The row is made once for its chunk and kind and then follows
// the chunk through `update`, which touches only what changed, so a press on Retry survives
// the other chunks' progress ticks.
class ChunkRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { processing, failed, completed };

    struct Content {
        int index = 0;
        std::optional<std::pair<double, double>> timeRange;
        double progress = 0;  // processing
        QString text;         // failed: the error text; completed: the first cue's text, or empty
        QString retryTitle;   // failed

        bool operator==(const Content&) const = default;
    };

    // `verticalPadding` above and below; `onRetry` is called by the Retry button of a failed row.
    ChunkRow(Kind kind, int spacing, int verticalPadding, std::function<void()> onRetry = {}, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void update(const Content& content);
    const Content& content() const { return m_content; }

    QPushButton* retryButton() const { return m_retry; }
    // The error (failed) or first-cue (completed) text, elided at the end.
    ElidedLabel* textLabel() const { return m_text; }

private:
    Kind m_kind;
    Content m_content;
    bool m_shown = false;
    QLabel* m_number = nullptr;
    QLabel* m_range = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    ElidedLabel* m_text = nullptr;
    QPushButton* m_retry = nullptr;
};
