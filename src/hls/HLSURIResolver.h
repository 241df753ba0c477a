#pragma once

#include <QString>
#include <QUrl>
#include <QUtf8StringView>

// Resolves many URIs of one playlist against its URL, with the result of resolveHLSURI for every
// one. A plain relative path (letters, digits, "-", ".", "_", "~" and "/", no dot segment) against
// a plain base folder is the base folder followed by the path, so it is put together directly
// instead of parsing and resolving a URL for each segment. Read-only after construction: one
// resolver may be used from several threads at once.
class HLSURIResolver {
public:
    explicit HLSURIResolver(const QUrl& base);

    QUrl resolve(QUtf8StringView uri) const;
    QUrl resolve(const QString& uri) const;

    // A resolver whose results share no reference counts with this one's, for a worker thread:
    // every result starts as a copy of the base's fields, and threads that copy the same strings
    // stall on their shared counters.
    HLSURIResolver independentCopy() const;

private:
    static bool isPlainRelativePath(QUtf8StringView uri);

    QUrl m_base;
    QUrl m_sample;   // the base resolved with a one-letter name: every field but the path is shared
    QString m_folder; // its path without that name; empty when the direct form does not apply
    bool m_direct = false;
};
