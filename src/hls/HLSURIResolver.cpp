#include "hls/HLSURIResolver.h"

#include "hls/M3U8Parser.h"

namespace {

inline bool isPlainPathByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~' || c == '/';
}

} // namespace

HLSURIResolver::HLSURIResolver(const QUrl& base)
    : m_base(base)
{
    // The direct form needs a base whose resolved folder is written with plain bytes only, so that
    // the folder text means the same in every formatting mode the URL class has.
    m_sample = resolveHLSURI(QStringLiteral("x"), base);
    if (!m_sample.isValid() || m_sample.scheme().isEmpty())
        return;
    const QString path = m_sample.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('x')))
        return;
    const QString folder = path.chopped(1);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        return;
    for (QChar c : folder) {
        if (c.unicode() >= 0x80 || !isPlainPathByte(char(c.unicode())))
            return;
    }
    if (m_sample.path(QUrl::FullyDecoded) != path)
        return;
    m_folder = folder;
    m_direct = true;
}

bool HLSURIResolver::isPlainRelativePath(QUtf8StringView uri)
{
    const qsizetype n = uri.size();
    if (n == 0)
        return false;
    const char* s = reinterpret_cast<const char*>(uri.data());
    // An absolute path, a network path or a dot segment takes the general rule.
    if (s[0] == '/' || s[0] == '.')
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isPlainPathByte(s[i]))
            return false;
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '.')
            return false;
    }
    return true;
}

QUrl HLSURIResolver::resolve(QUtf8StringView uri) const
{
    if (m_direct && isPlainRelativePath(uri)) {
        QString path;
        path.reserve(m_folder.size() + uri.size());
        path.append(m_folder);
        path.append(QLatin1StringView(reinterpret_cast<const char*>(uri.data()), uri.size()));
        QUrl out = m_sample;
        // Plain bytes read the same in every mode; the tolerant one skips the per-character checks.
        out.setPath(path, QUrl::TolerantMode);
        return out;
    }
    return resolveHLSURI(uri.toString(), m_base);
}

QUrl HLSURIResolver::resolve(const QString& uri) const
{
    if (m_direct) {
        bool ascii = true;
        for (QChar c : uri)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            const QByteArray bytes = uri.toLatin1();
            if (isPlainRelativePath(QUtf8StringView(bytes)))
                return resolve(QUtf8StringView(bytes));
        }
    }
    return resolveHLSURI(uri, m_base);
}

HLSURIResolver HLSURIResolver::independentCopy() const
{
    HLSURIResolver copy = *this;
    if (m_direct) {
        copy.m_sample = QUrl(m_sample.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        copy.m_folder = QString(m_folder.constData(), m_folder.size());
        copy.m_direct = copy.m_sample == m_sample;
    }
    return copy;
}
