#pragma once

#include "core/AppLanguage.h"

#include <QFont>
#include <QLabel>
#include <QList>
#include <QStringList>

class QFontMetricsF;

// A plain-text label that breaks its lines only between words, in at most `maximumLineCount`
// lines; text that does not fit ends the last line with "…" after its last whole word.
//
// Qt's own wrapping breaks Japanese between any two characters ("デフォル" / "ト"), since the
// language writes no spaces. The breaks here come from ICU's line breaking for the interface
// language: phrase boundaries for Japanese, and for Korean only the spaces between words.
// Only a single word wider than the whole line is cut (elided) inside itself.
//
// `text()` stays the full text; the lines are laid out for the current width when drawn.
class WordWrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WordWrapLabel(QWidget* parent = nullptr);

    int maximumLineCount() const { return m_maximumLineCount; }
    void setMaximumLineCount(int count);
    // The height of one line of the text, fallback fonts included.
    int lineHeight() const;
    // The lines as drawn at the current width, in the current interface language.
    QStringList displayedLines() const;

    // The positions (UTF-16 indices, after 0) where a line may start, in ascending order; the
    // end of the text is the last.
    static QList<qsizetype> breakOpportunities(const QString& text, AppLanguage language);
    // The text laid out in lines of at most `width`, at most `maximumLines` of them.
    static QStringList wrap(const QString& text, const QFontMetricsF& metrics, qreal width, int maximumLines,
                            AppLanguage language);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int m_maximumLineCount = 2;
    // The last layout and what it was made from.
    mutable struct {
        QString text;
        QFont font;
        int width = -1;
        AppLanguage language = AppLanguage::english;
        int maximumLines = 0;
        QStringList lines;
    } m_cache;
};
