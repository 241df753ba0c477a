/*
 * Stores segment URLs as offset and size into a text block that the builder fills, and resolves
 * them against the block's resolver when read. URLs that cannot be kept as text go into the
 * block's list, marked by a reserved size. Each URL holds a reference to its block, so it outlives
 * the builder.
 */
#include "hls/SegmentURL.h"

#include <limits>

SegmentURL::SegmentURL(const QUrl& url)
    : m_size(kWhole)
{
    auto* block = new SegmentURLBlock;
    block->whole.append(url);
    m_block.reset(block);
}

SegmentURL::SegmentURL(const SegmentURLBlock* block, quint32 offset, quint32 size)
    : m_block(block)
    , m_offset(offset)
    , m_size(size)
{
}

QUrl SegmentURL::toUrl() const
{
    if (!m_block)
        return QUrl();
    if (m_size == kWhole)
        return m_block->whole.at(m_offset);
    return m_block->resolver->resolve(QUtf8StringView(m_block->text.constData() + m_offset, m_size));
}

bool operator==(const SegmentURL& a, const SegmentURL& b)
{
    if (a.m_block == b.m_block && a.m_offset == b.m_offset && a.m_size == b.m_size)
        return true;
    // Different written forms or blocks can still resolve to the same address, so only the
    // resolved URLs decide.
    return a.toUrl() == b.toUrl();
}

SegmentURL::Builder::Builder(const HLSURIResolver& resolver, qsizetype textBytes)
    : m_block(new SegmentURLBlock)
{
    m_block->resolver.emplace(resolver.independentCopy());
    m_block->text.reserve(textBytes);
}

SegmentURL::Builder::~Builder()
{
    // Gives back unused reserved capacity. The text may move, which is harmless because URLs hold
    // offsets, not pointers.
    m_block->text.squeeze();
}

SegmentURL SegmentURL::Builder::add(QUtf8StringView uri)
{
    QByteArray& text = m_block->text;
    // The block's offsets are 32-bit; a block that would outgrow them keeps its URLs whole.
    if (text.size() + uri.size() >= qsizetype(std::numeric_limits<quint32>::max())) {
        m_block->whole.append(m_block->resolver->resolve(uri));
        return SegmentURL(m_block.data(), quint32(m_block->whole.size() - 1), kWhole);
    }
    // Taken before the append: with 10 bytes stored, a 5-byte URI gets offset 10 and size 5.
    const auto offset = quint32(text.size());
    text.append(uri.data(), uri.size());
    return SegmentURL(m_block.data(), offset, quint32(uri.size()));
}

SegmentURL SegmentURL::Builder::add(const QString& uri)
{
    const QByteArray utf8 = uri.toUtf8();
    // Text that UTF-8 cannot carry unchanged (a lone surrogate) is resolved now and kept whole.
    if (QString::fromUtf8(utf8) != uri) {
        m_block->whole.append(m_block->resolver->resolve(uri));
        return SegmentURL(m_block.data(), quint32(m_block->whole.size() - 1), kWhole);
    }
    return add(QUtf8StringView(utf8));
}
