/*
 * Splits a label's text into lines at language-aware positions and paints them itself, in place of
 * QLabel's own layout. breakOpportunities() finds the positions, wrap() fills lines greedily with
 * the pieces between them, and linesFor() keeps the last result. Measuring and painting both go
 * through linesFor() and lineHeight(), so the height given to a layout matches what is drawn at
 * that width. The break iterators are shared by all labels and hold state during a scan, which
 * ties this code to the main thread.
 */
#include "ui/settings/WordWrapLabel.h"

#include "core/LocalizationManager.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace {

constexpr QChar kEllipsis(0x2026);

// One line-break iterator per language, made on first use (main thread only).
icu::BreakIterator* lineBreaker(AppLanguage language)
{
    static std::map<AppLanguage, std::unique_ptr<icu::BreakIterator>> breakers;
    auto& breaker = breakers[language];
    if (!breaker) {
        // Japanese breaks at phrase boundaries (ICU 72 and later), not between any characters.
        const char* locale = language == AppLanguage::japanese ? "ja@lw=phrase"
                             : language == AppLanguage::korean ? "ko"
                                                               : "en";
        UErrorCode status = U_ZERO_ERROR;
        breaker.reset(icu::BreakIterator::createLineInstance(icu::Locale(locale), status));
        // A failure leaves a null entry, so the caller falls back to spaces and the next call
        // tries to create the iterator again.
        if (U_FAILURE(status))
            breaker.reset();
    }
    return breaker.get();
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber(); }

QString trimmedEnd(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

}  // namespace

WordWrapLabel::WordWrapLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WordWrapLabel::setMaximumLineCount(int count)
{
    // Zero and negative counts become 1. The height depends on the count, so the layout is told as
    // well; the cache needs no reset because it compares the count itself.
    m_maximumLineCount = qMax(1, count);
    updateGeometry();
    update();
}

QList<qsizetype> WordWrapLabel::breakOpportunities(const QString& text, AppLanguage language)
{
    QList<qsizetype> breaks;
    if (text.isEmpty())
        return breaks;
    icu::BreakIterator* breaker = lineBreaker(language);
    if (!breaker) {
        // Without ICU's rules: after each run of spaces.
        for (qsizetype i = 1; i < text.size(); ++i)
            if (text.at(i - 1).isSpace() && !text.at(i).isSpace())
                breaks.append(i);
        breaks.append(text.size());
        return breaks;
    }
    // Wraps the string's own UTF-16 buffer without a copy, so ICU's positions are valid QString
    // indices. The false says that the buffer is not declared as null-terminated; the length marks
    // its end.
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    breaker->setText(alias);
    // Starting after 0 avoids an empty first piece and makes text.at(at - 1) valid. In "자막 번역" the
    // Korean rule drops a break at 1, between two letters, and keeps 3, after the space.
    for (int32_t at = breaker->following(0); at != icu::BreakIterator::DONE; at = breaker->next()) {
        // Korean keeps its words whole and breaks only where they are spaced apart.
        if (language == AppLanguage::korean && at < text.size() && isWordCharacter(text.at(at - 1))
            && isWordCharacter(text.at(at)))
            continue;
        breaks.append(at);
    }
    // The iterator keeps a reference to the text it was given: leave it on one that stays.
    static const icu::UnicodeString nothing;
    breaker->setText(nothing);
    // wrap() takes its last piece up to the last break, so text after it would be lost if the end
    // were missing.
    if (breaks.isEmpty() || breaks.last() != text.size())
        breaks.append(text.size());
    return breaks;
}

QStringList WordWrapLabel::wrap(const QString& text, const QFontMetricsF& metrics, qreal width, int maximumLines,
                                AppLanguage language)
{
    if (text.isEmpty())
        return {};
    maximumLines = qMax(1, maximumLines);
    QStringList words;  // each with the spaces after it
    QList<qsizetype> starts;
    qsizetype start = 0;
    // Each piece begins where the one before ended, so together they give back the whole text,
    // spaces included.
    for (qsizetype end : breakOpportunities(text, language)) {
        words.append(text.mid(start, end - start));
        starts.append(start);
        start = end;
    }
    // Spaces at the end of a line do not count, so a word is not pushed down merely because the
    // space after it has no room.
    const auto advance = [&](const QString& line) { return metrics.horizontalAdvance(trimmedEnd(line)); };
    // A line that is one word too wide for the width is cut inside it, with the ellipsis.
    const auto finished = [&](const QString& line) {
        return advance(line) <= width ? trimmedEnd(line) : metrics.elidedText(trimmedEnd(line), Qt::ElideRight, width);
    };
    // The last line, with words left over: its words while they and the ellipsis fit.
    const auto ellipsized = [&](qsizetype from, qsizetype to) {
        QString kept;
        for (qsizetype i = from; i < to; ++i) {
            const QString candidate = kept + words.at(i);
            if (advance(candidate + kEllipsis) > width)
                break;
            kept = candidate;
        }
        // Not even the first word fits beside the ellipsis, so the rest of the text is cut by
        // characters instead.
        if (kept.isEmpty())
            return metrics.elidedText(text.mid(starts.at(from)), Qt::ElideRight, width);
        return trimmedEnd(kept) + kEllipsis;
    };

    QStringList lines;
    QString line;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The empty case holds for the first word only; it is accepted at any width, and
        // finished() cuts it if need be.
        if (line.isEmpty() || advance(line + words.at(i)) <= width) {
            line += words.at(i);
            continue;
        }
        // With a maximum of 2 and one line finished, an overflow of the second line ends the
        // layout here, leaving out word i and what follows.
        if (lines.size() + 1 == maximumLines) {
            lines.append(ellipsized(lineStart, i));
            return lines;
        }
        lines.append(finished(line));
        line = words.at(i);
        lineStart = i;
    }
    lines.append(finished(line));
    return lines;
}

QStringList WordWrapLabel::linesFor(int width) const
{
    const AppLanguage language = LocalizationManager::shared().currentLanguage();
    // Only one layout is kept, so asking for another width replaces it. Text, font and language
    // are compared here, so no setter has to clear the cache.
    if (m_cache.width != width || m_cache.text != text() || m_cache.font != font() || m_cache.language != language
        || m_cache.maximumLines != m_maximumLineCount) {
        m_cache.text = text();
        m_cache.font = font();
        m_cache.width = width;
        m_cache.language = language;
        m_cache.maximumLines = m_maximumLineCount;
        m_cache.lines = wrap(text(), QFontMetricsF(font()), width, m_maximumLineCount, language);
    }
    return m_cache.lines;
}

int WordWrapLabel::lineHeight() const
{
    // Glyphs from a fallback font (Japanese, Korean) can stand taller than the label's own font.
    QTextLayout layout(text(), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The huge width keeps the text on one line, so its height takes in the fonts of all its
    // characters.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    const int ownLine = QFontMetrics(font()).lineSpacing();
    return line.isValid() ? qMax(ownLine, qCeil(line.height())) : ownLine;
}

QStringList WordWrapLabel::displayedLines() const { return linesFor(contentsRect().width()); }

QSize WordWrapLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Asks for room for the unwrapped text, rounded up so that a fraction of a pixel does not
    // force a wrap.
    const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WordWrapLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // The zero width lets a layout make the label as narrow as it likes; one line's height is
    // still kept.
    return {0, lineHeight() + margins.top() + margins.bottom()};
}

int WordWrapLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Empty text has no lines but still takes the height of one. Two lines of 18 with margins of 4
    // above and below give 44.
    const qsizetype count = qMax<qsizetype>(1, linesFor(width - margins.left() - margins.right()).size());
    return int(count) * lineHeight() + margins.top() + margins.bottom();
}

void WordWrapLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const int lineSpacing = lineHeight();
    QRect lineRect(area.left(), area.top(), area.width(), lineSpacing);
    for (const QString& line : displayedLines()) {
        // Drawing through the style with the enabled state gives a disabled label its usual greyed
        // look.
        style()->drawItemText(&painter, lineRect, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), line,
                              foregroundRole());
        lineRect.translate(0, lineSpacing);
    }
}
