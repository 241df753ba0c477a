#pragma once

#include <QByteArrayView>
#include <QVariant>
#include <QUtf8StringView>

#include <optional>
#include <vector>

// The segment grouping of a media playlist read straight from its UTF-8 lines, without building
// the decoder's dictionary form: each URI line that follows segment tags, with its EXTINF value
// and the key tag in force, plus the few top-level tags a media playlist record reads.
//
// It covers playlists made only of plain lines (LF or CR LF line ends, no control character but
// tab, no stream entry) and gives exactly what the dictionary form gives for them; for anything
// else scan() gives nothing and the caller reads the dictionary form instead. The views point
// into the scanned bytes, which must outlive the result.
class M3U8SegmentLines {
public:
    // Offsets into the scanned bytes (kept small: there is one per segment).
    struct Segment {
        quint32 uri = 0;
        quint32 uriSize = 0;
        quint32 extinf = 0;       // where the EXTINF value starts (it runs to the end of its line); 0 for none
        qint32 key = -1;          // index into keys of the key tag in force; -1 for none
        bool hasExtInf() const { return extinf != 0; }
    };

    std::vector<Segment> segments;
    // The generic values of the EXT-X-KEY tags that segments hold themselves, in playlist order.
    QVariantList keys;
    // The tags whose converted names are ext_x_targetduration and ext_x_media_sequence, grouped
    // as the decoder groups top-level tags (every other top-level tag is left out).
    QVariantMap topLevel;
    // The playlist ends with EXT-X-ENDLIST (nothing after it is read).
    bool endList = false;

    static std::optional<M3U8SegmentLines> scan(QByteArrayView data);

    QUtf8StringView uri(const Segment& s) const { return QUtf8StringView(m_data + s.uri, s.uriSize); }
    // The segment's EXTINF value read as the dictionary form and the playlist record read it: the
    // duration (a finite number) and the title after the first comma (empty for none). False for a
    // value of any other kind, which the dictionary form has to decide.
    bool readExtInf(const Segment& s, double* duration, QUtf8StringView* title) const;
    static bool readExtInf(const char* value, qsizetype size, double* duration, QUtf8StringView* title);

private:
    const char* m_data = nullptr;
    const char* m_end = nullptr;
};
