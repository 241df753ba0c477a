/*
 * Visibility here is judged against the root a test passes in, so a part hidden below that root
 * counts as absent. Tests change a model, call settle() and then read labels and buttons through
 * the lookups, which all rest on visibleParts(). The builders make cues and tracks with fresh ids
 * for feeding the models.
 */
#pragma once

// Helpers of the progress-sheet tests: finding the sheet's parts by objectName and reading what
// is on screen.
#include "core/AppLanguage.h"
#include "core/LocalizationManager.h"
#include "core/SubtitleCue.h"
#include "core/SubtitleTrack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace JobSheetTest {

inline void settle()
{
    // Handling one event may post another, so a single pass could leave a redraw queued.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline QList<QWidget*> visibleParts(QWidget* root, const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisibleTo(root))
            found.append(w);
    return found;
}

inline bool shows(QWidget* root, const QString& name) { return !visibleParts(root, name).isEmpty(); }

inline QString textOf(QWidget* root, const QString& name)
{
    // The first visible match wins; the bracketed answers keep a missing part distinct from a
    // label with empty text.
    const auto parts = visibleParts(root, name);
    if (parts.isEmpty())
        return QStringLiteral("<absent>");
    if (auto* label = qobject_cast<QLabel*>(parts.first()))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(parts.first()))
        return button->text();
    return QStringLiteral("<no text>");
}

inline QStringList textsOf(QWidget* root, const QString& name)
{
    QStringList texts;
    for (QWidget* w : visibleParts(root, name))
        if (auto* label = qobject_cast<QLabel*>(w))
            texts.append(label->text());
    return texts;
}

inline SubtitleCue cue(double start, const QString& text)
{
    return SubtitleCue{QUuid::createUuid(), start, start + 1, text, std::nullopt};
}

inline QList<SubtitleCue> cues(int count)
{
    QList<SubtitleCue> list;
    // Starts are 0.05 s apart, so cue 20 (i = 19) starts at 0.95.
    for (int i = 0; i < count; ++i)
        list.append(cue(0.05 * i, QStringLiteral("line %1").arg(i + 1)));
    return list;
}

inline SubtitleTrack track(const QString& name, bool enabled)
{
    SubtitleTrack t;
    t.id = QUuid::createUuid();
    t.displayName = name;
    t.isEnabled = enabled;
    t.cues = {cue(0, QStringLiteral("old"))};
    return t;
}

inline const QList<AppLanguage> kLanguages{AppLanguage::english, AppLanguage::korean, AppLanguage::japanese};

// Expected texts in the tests are listed in the order of kLanguages; a language not in it would
// give -1.
inline int languageIndex(AppLanguage language) { return int(kLanguages.indexOf(language)); }

}  // namespace JobSheetTest
