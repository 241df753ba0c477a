/*
 * Edits the model's subtitle tracks and styles: it copies the track list, changes the copy and
 * hands it back through setSubtitleTracks, which does the signalling. Tracks come from an import
 * (added at the end) or from detection beside the video (put in front), and on a time tick
 * updateSubtitleCues picks the text each one shows. The preset methods work on a primary and a
 * secondary style with the same steps, and both draw on one list of custom presets in
 * SubtitleSettings.
 */
#include "playback/PlayerSubtitles.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/MediaItem.h"
#include "core/RecentFilesManager.h"
#include "core/SubtitleSettings.h"
#include "platform/FileBookmark.h"
#include "playback/PlayerViewModel.h"
#include "playback/SubtitleTrackLoader.h"

#include <QPointer>

namespace {

// Built-in presets are searched first, so they win over a custom one with the same ID. An ID whose
// preset has been deleted gives nullopt, just like no ID.
std::optional<SubtitleStylePreset> presetWithID(const std::optional<QUuid>& id)
{
    if (!id)
        return std::nullopt;
    for (const auto& preset : SubtitleStylePreset::builtInPresets())
        if (preset.id == *id)
            return preset;
    for (const auto& preset : SubtitleSettings::customPresets())
        if (preset.id == *id)
            return preset;
    return std::nullopt;
}

}  // namespace

PlayerSubtitles::PlayerSubtitles(PlayerViewModel& model) : m_model(model) {}

std::optional<SubtitleTrack> PlayerSubtitles::activeSubtitleTrack() const
{
    // The first enabled track counts as active. With all of them off it is the first track of the
    // list, so a result does not mean that subtitles are shown.
    for (const SubtitleTrack& track : m_model.m_subtitleTracks)
        if (track.isEnabled)
            return track;
    if (m_model.m_subtitleTracks.isEmpty())
        return std::nullopt;
    return m_model.m_subtitleTracks.first();
}

QList<SubtitleTrack> PlayerSubtitles::enabledSubtitleTracks() const
{
    QList<SubtitleTrack> enabled;
    for (const SubtitleTrack& track : m_model.m_subtitleTracks) {
        if (!track.isEnabled)
            continue;
        enabled << track;
        // At most two are returned, in list order: with tracks A off and B, C and D on, the result
        // is B and C.
        if (enabled.size() == 2)
            break;
    }
    return enabled;
}

void PlayerSubtitles::replaceActiveSubtitleCues(const QList<SubtitleCue>& cues)
{
    // Picks its target as activeSubtitleTrack does: first enabled, else first in the list, else a
    // new enabled track. Only the cues change here; `currentText` follows at the next
    // updateSubtitleCues.
    QList<SubtitleTrack> tracks = m_model.m_subtitleTracks;
    for (SubtitleTrack& track : tracks) {
        if (track.isEnabled) {
            track.cues = cues;
            m_model.setSubtitleTracks(tracks);
            return;
        }
    }
    if (!tracks.isEmpty()) {
        tracks.first().cues = cues;
        m_model.setSubtitleTracks(tracks);
        return;
    }
    SubtitleTrack track;
    track.id = QUuid::createUuid();
    track.displayName = tr3(QStringLiteral("Default"), QStringLiteral("기본"), QStringLiteral("デフォルト"));
    track.source = SubtitleTrackSource::file;
    track.cues = cues;
    track.isEnabled = true;
    m_model.setSubtitleTracks({track});
}

void PlayerSubtitles::setSubtitlesEnabled(bool enabled)
{
    if (enabled) {
        // Turning on leaves an existing choice alone; only when every track is off does the first
        // one go on.
        if (m_model.m_subtitleTracks.isEmpty() || enabledSubtitleTracks().size() > 0)
            return;
        QList<SubtitleTrack> tracks = m_model.m_subtitleTracks;
        tracks.first().isEnabled = true;
        m_model.setSubtitleTracks(tracks);
        return;
    }
    // One change per track, front to back.
    for (qsizetype i = 0; i < m_model.m_subtitleTracks.size(); ++i) {
        // Copied afresh on each pass, so a change made by a listener of the previous signal is not
        // overwritten.
        QList<SubtitleTrack> tracks = m_model.m_subtitleTracks;
        tracks[i].isEnabled = false;
        m_model.setSubtitleTracks(tracks);
    }
}

void PlayerSubtitles::toggleSubtitleTrack(const QUuid& id)
{
    QList<SubtitleTrack> tracks = m_model.m_subtitleTracks;
    for (SubtitleTrack& track : tracks) {
        if (track.id == id) {
            // The number of enabled tracks is not limited here: a third one can be on, yet
            // enabledSubtitleTracks still returns the first two.
            track.isEnabled = !track.isEnabled;
            m_model.setSubtitleTracks(tracks);
            return;
        }
    }
}

void PlayerSubtitles::importSubtitle(const QUrl& url, bool isEnabled)
{
    // The file is read between these two calls. A file that gives no track is not added to the
    // recent subtitles either.
    FileBookmark::startAccessing(url);
    const std::optional<SubtitleTrack> track = SubtitleTrackLoader::importedTrack(url, isEnabled);
    FileBookmark::stopAccessing(url);
    if (!track)
        return;
    m_model.setSubtitleTracks(m_model.m_subtitleTracks + QList<SubtitleTrack>{*track});
    m_model.m_recentSubtitleFilesManager->add(MediaItem::fromFileURL(url));
}

void PlayerSubtitles::updateSubtitleCues()
{
    const double t = m_model.m_currentTime;
    QList<SubtitleTrack> tracks = m_model.m_subtitleTracks;
    bool changed = false;
    for (SubtitleTrack& track : tracks) {
        QString text;
        if (track.isEnabled) {
            for (const SubtitleCue& cue : track.cues) {
                // Both ends count, and the earlier cue in the list wins: with cues at 1.0–2.0 and
                // 2.0–3.0, time 2.0 shows the first. Between cues, and for a disabled track, the
                // text stays empty, which clears what was shown.
                if (cue.startTime <= t && t <= cue.endTime) {
                    text = cue.text;
                    break;
                }
            }
        }
        if (track.currentText != text) {
            track.currentText = text;
            changed = true;
        }
    }
    // Runs at every tick, so the list is handed back only when some text has really changed.
    if (changed)
        m_model.setSubtitleTracks(tracks);
}

QCoro::Task<> PlayerSubtitles::loadAutoDetectedSubtitles(QUrl url, quint64 generation)
{
    if (!SubtitleSettings::multiSubtitleAutoDetect())
        co_return;
    // This object dies with the model, so after the wait only this pointer may be used, not
    // `m_model`. The URL is taken by value because the coroutine outlives the caller's argument.
    QPointer<PlayerViewModel> model(&m_model);
    // Read off the main thread: a file beside the video may be slow or large.
    const auto tracks = co_await SubtitleTrackLoader::detectSubtitleTracksInBackground(url);
    if (!model || !model->isCurrentOpening(generation) || !tracks)
        co_return;
    // Ahead of any track added while the files were read (an import).
    model->setSubtitleTracks(*tracks + model->m_subtitleTracks);
}

void PlayerSubtitles::setStyleFromPreset(const SubtitleStylePreset& preset, bool secondary)
{
    // Both branches must stay alike. A preset also ends any dragged position, while the fullscreen
    // font scale is kept.
    if (secondary) {
        m_model.setSecondarySubtitleStyle(preset);
        m_model.setSecondarySelectedPresetID(preset.id);
        m_model.setSecondarySubtitleDragOffsetY(0);
        m_model.setSecondaryIsDragOffsetActive(false);
    } else {
        m_model.setSubtitleStyle(preset);
        m_model.setSelectedPresetID(preset.id);
        m_model.setSubtitleDragOffsetY(0);
        m_model.setIsDragOffsetActive(false);
    }
}

void PlayerSubtitles::applySubtitlePreset(const SubtitleStylePreset& preset) { setStyleFromPreset(preset, false); }

void PlayerSubtitles::applySecondarySubtitlePreset(const SubtitleStylePreset& preset)
{
    setStyleFromPreset(preset, true);
}

void PlayerSubtitles::saveSubtitleStyleAsPreset(const QString& name, bool secondary)
{
    SubtitleStylePreset preset = secondary ? m_model.m_secondarySubtitleStyle : m_model.m_subtitleStyle;
    // A new ID makes the copy independent of the preset the style came from.
    preset.id = QUuid::createUuid();
    preset.name = name;
    preset.isBuiltIn = false;
    QList<SubtitleStylePreset> presets = SubtitleSettings::customPresets();
    presets << preset;
    SubtitleSettings::setCustomPresets(presets);
    // Selected only after the list is stored: the setter's signal makes listeners ask whether the
    // style is modified, and that looks the ID up in the stored presets.
    if (secondary)
        m_model.setSecondarySelectedPresetID(preset.id);
    else
        m_model.setSelectedPresetID(preset.id);
}

void PlayerSubtitles::deleteSubtitlePreset(const QUuid& id)
{
    QList<SubtitleStylePreset> presets = SubtitleSettings::customPresets();
    presets.removeIf([&id](const SubtitleStylePreset& preset) { return preset.id == id; });
    SubtitleSettings::setCustomPresets(presets);
    // Only the selection is cleared; the style in use keeps its look, and without a selected
    // preset it no longer counts as modified.
    if (m_model.m_selectedPresetID == id)
        m_model.setSelectedPresetID(std::nullopt);
    if (m_model.m_secondarySelectedPresetID == id)
        m_model.setSecondarySelectedPresetID(std::nullopt);
}

void PlayerSubtitles::resetSecondarySubtitleStyle()
{
    applySecondarySubtitlePreset(SubtitleStylePreset::secondaryDefault());
    m_model.setSecondarySubtitleDragOffsetY(0);
    m_model.setSecondaryIsDragOffsetActive(false);
    // The same value the model falls back to when no secondary scale is stored.
    m_model.setSecondaryFullscreenFontScale(1.3);
}

bool PlayerSubtitles::isSubtitleStyleModified() const
{
    const auto preset = presetWithID(m_model.m_selectedPresetID);
    // Without a selected preset, or with one that cannot be found, there is nothing to compare
    // with and the answer is false.
    return preset && !m_model.m_subtitleStyle.hasSameAppearance(*preset);
}

bool PlayerSubtitles::isSecondarySubtitleStyleModified() const
{
    const auto preset = presetWithID(m_model.m_secondarySelectedPresetID);
    return preset && !m_model.m_secondarySubtitleStyle.hasSameAppearance(*preset);
}
