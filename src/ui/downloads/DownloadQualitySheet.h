#pragma once

#include "hls/M3U8Playlist.h"

#include <QDialog>
#include <QList>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

// Asks which variant of a master playlist to download: one line per variant (resolution,
// bandwidth, name, and the name of the rendition its sound comes from when it has one), the
// highest bandwidth selected at first. Accepting gives the selected
// variant; cancelling, none.
class DownloadQualitySheet : public QDialog {
    Q_OBJECT
public:
    DownloadQualitySheet(const QString& title, const QList<StreamVariant>& variants, QWidget* parent = nullptr);
    DownloadQualitySheet(const QString& title, const QList<StreamVariant>& variants,
                         const QList<MediaRendition>& renditions, QWidget* parent = nullptr);
    // A sheet that goes away unanswered (its window closed) answers "cancel", so no one waits
    // for it for ever.
    ~DownloadQualitySheet() override;

    std::optional<StreamVariant> selectedVariant() const;
    QListWidget* list() const { return m_list; }
    QPushButton* downloadButton() const { return m_download; }

    // "1280x720 · 2.5 Mbps · 720p" (the parts the variant has).
    static QString describe(const StreamVariant& variant);
    // The same, followed by "Audio: <rendition's name>" when the variant's sound is a rendition
    // of `renditions` (the one its download fetches).
    static QString describe(const StreamVariant& variant, const QList<MediaRendition>& renditions);

protected:
    void done(int result) override;

private:
    bool m_answered = false;
    QList<StreamVariant> m_variants;
    QLabel* m_heading = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_cancel = nullptr;
};
