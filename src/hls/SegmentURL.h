#pragma once

#include "hls/HLSURIResolver.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QUrl>
#include <QUtf8StringView>

#include <optional>

// The text and resolver that a run of segment URLs share. Only SegmentURL uses it.
struct SegmentURLBlock : QSharedData {
    std::optional<HLSURIResolver> resolver; // none for a block of whole URLs only
    QByteArray text;      // the URIs as written (UTF-8), one after another
    QList<QUrl> whole;    // URLs that have no UTF-8 text to make them again from
};

// The absolute URL of a playlist segment, kept compactly: the URI as the playlist wrote it, in a
// text block shared by a run of segments together with the resolver of their playlist, and made
// into the QUrl when it is read. A resolved QUrl costs several hundred bytes, the written URI a
// few dozen, and a long playlist holds hundreds of thousands. Reading it gives exactly the QUrl
// that resolving the URI when parsing gave (resolution depends only on the text and the base).
//
// Reads as a QUrl (it converts to one, compares with one). Immutable; copies may be read from
// several threads at once.
class SegmentURL {
public:
    SegmentURL() = default;
    // A URL of its own, kept whole.
    SegmentURL(const QUrl& url);

    QUrl toUrl() const;
    operator QUrl() const { return toUrl(); }
    QString toString(QUrl::FormattingOptions options = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const
    {
        return toUrl().toString(options);
    }

    friend bool operator==(const SegmentURL& a, const SegmentURL& b);
    friend bool operator==(const SegmentURL& a, const QUrl& b) { return a.toUrl() == b; }

    // Makes the URLs of one run of segments, all in one block. Used by one thread at a time; the
    // URLs it gave may be read once the builder is finished with (they share its block).
    class Builder {
    public:
        // `resolver` is copied without shared counters (see HLSURIResolver::independentCopy), so
        // that builders on several threads do not contend; `textBytes` is a capacity hint.
        Builder(const HLSURIResolver& resolver, qsizetype textBytes);
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;

        SegmentURL add(QUtf8StringView uri);
        SegmentURL add(const QString& uri);

    private:
        QExplicitlySharedDataPointer<SegmentURLBlock> m_block;
    };

private:
    SegmentURL(const SegmentURLBlock* block, quint32 offset, quint32 size);

    static constexpr quint32 kWhole = 0xFFFFFFFFu; // m_size value: m_offset indexes the block's whole URLs

    QExplicitlySharedDataPointer<const SegmentURLBlock> m_block;
    quint32 m_offset = 0;
    quint32 m_size = 0;
};
