#pragma once

#include "core/SubtitleStylePreset.h"
#include "core/SubtitleTrack.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

class PlayerViewModel;

// The player model's subtitle tracks (which are shown, their cues at the current time, imported
// and detected files) and its style presets. Owned by the model, which forwards its operations
// here; the tracks and styles themselves stay the model's properties. Main thread only.
class PlayerSubtitles {
public:
    explicit PlayerSubtitles(PlayerViewModel& model);

    std::optional<SubtitleTrack> activeSubtitleTrack() const;
    QList<SubtitleTrack> enabledSubtitleTracks() const;
    void replaceActiveSubtitleCues(const QList<SubtitleCue>& cues);
    void setSubtitlesEnabled(bool enabled);
    void toggleSubtitleTrack(const QUuid& id);
    void importSubtitle(const QUrl& url, bool isEnabled);
    // Each track's `currentText` becomes the text of its cue at `currentTime` (enabled tracks).
    void updateSubtitleCues();
    // Puts the tracks of the subtitle files beside the video (when auto-detection is on) ahead
    // of the tracks. The files are read off the main thread; a result that arrives after the
    // opening `generation` has ended is dropped.
    QCoro::Task<> loadAutoDetectedSubtitles(QUrl url, quint64 generation);

    void applySubtitlePreset(const SubtitleStylePreset& preset);
    void applySecondarySubtitlePreset(const SubtitleStylePreset& preset);
    void saveSubtitleStyleAsPreset(const QString& name, bool secondary);
    void deleteSubtitlePreset(const QUuid& id);
    void resetSecondarySubtitleStyle();
    bool isSubtitleStyleModified() const;
    bool isSecondarySubtitleStyleModified() const;

private:
    void setStyleFromPreset(const SubtitleStylePreset& preset, bool secondary);

    PlayerViewModel& m_model;
};
