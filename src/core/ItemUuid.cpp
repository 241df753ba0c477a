#include "core/ItemUuid.h"

#include <QRandomGenerator>

#include <array>

namespace {

// xoshiro256**: 256 bits of state, a period of 2^256 - 1 and a few cycles per 64 bits. Each
// thread's state comes from the system source, so streams of different threads (or runs) start
// at unrelated points.
class ThreadGenerator {
public:
    ThreadGenerator()
    {
        do
            QRandomGenerator::system()->fillRange(m_state.data(), m_state.size());
        while (m_state[0] == 0 && m_state[1] == 0 && m_state[2] == 0 && m_state[3] == 0);
    }

    quint64 next()
    {
        const quint64 result = rotl(m_state[1] * 5, 7) * 9;
        const quint64 t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<quint64, 4> m_state{};
};

ThreadGenerator& generator()
{
    thread_local ThreadGenerator g;
    return g;
}

QUuid fromBits(quint64 high, quint64 low)
{
    QUuid u;
    u.data1 = quint32(high >> 32);
    u.data2 = quint16(high >> 16);
    // Version 4 (random) and the DCE variant, as QUuid::createUuid sets them.
    u.data3 = quint16((quint16(high) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        u.data4[i] = uchar(low >> (56 - 8 * i));
    u.data4[0] = uchar((u.data4[0] & 0x3F) | 0x80);
    return u;
}

} // namespace

QUuid ItemUuid::make()
{
    ThreadGenerator& g = generator();
    const quint64 high = g.next();
    return fromBits(high, g.next());
}

void ItemUuid::fill(QUuid* out, qsizetype count)
{
    ThreadGenerator& g = generator();
    for (qsizetype i = 0; i < count; ++i) {
        const quint64 high = g.next();
        out[i] = fromBits(high, g.next());
    }
}
