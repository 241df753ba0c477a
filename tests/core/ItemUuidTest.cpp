#include "core/ItemUuid.h"

#include <gtest/gtest.h>

#include <QSet>

#include <array>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Draw = std::function<std::vector<QUuid>(qsizetype)>;

struct DrawCase {
    const char* name;
    Draw draw;
};

const DrawCase kDraws[] = {
    {"one at a time",
     [](qsizetype n) {
         std::vector<QUuid> out;
         for (qsizetype i = 0; i < n; ++i)
             out.push_back(ItemUuid::make());
         return out;
     }},
    {"a batch",
     [](qsizetype n) {
         std::vector<QUuid> out(static_cast<size_t>(n));
         ItemUuid::fill(out.data(), n);
         return out;
     }},
};

std::array<uchar, 16> bytesOf(const QUuid& u)
{
    const QByteArray rfc = u.toRfc4122();
    std::array<uchar, 16> out{};
    std::memcpy(out.data(), rfc.constData(), 16);
    return out;
}

// Version 4 and the DCE variant in their fixed bits, and every one of the other 122 bits seen
// both set and clear: a bit lost in assembling the UUID would stay constant.
TEST(ItemUuidTest, IdentifiersAreVersion4WithEveryOtherBitRandom)
{
    for (const DrawCase& c : kDraws) {
        SCOPED_TRACE(c.name);
        const std::vector<QUuid> ids = c.draw(512);
        std::array<uchar, 16> seenSet{};
        std::array<uchar, 16> seenClear{};
        for (const QUuid& id : ids) {
            EXPECT_EQ(id.version(), QUuid::Random);
            EXPECT_EQ(id.variant(), QUuid::DCE);
            const std::array<uchar, 16> b = bytesOf(id);
            for (int i = 0; i < 16; ++i) {
                seenSet[i] |= b[i];
                seenClear[i] |= uchar(~b[i]);
            }
        }
        for (int i = 0; i < 16; ++i) {
            // Byte 6 holds the version in its high nibble, byte 8 the variant in its two high bits.
            const uchar fixed = i == 6 ? 0xF0 : i == 8 ? 0xC0 : 0x00;
            EXPECT_EQ(uchar(seenSet[i] & seenClear[i] & ~fixed), uchar(~fixed)) << "byte " << i;
        }
    }
}

// Pool threads read chunks of one playlist at once: each has its own generator, and no two
// threads (nor two draws of one thread) give the same identifier.
TEST(ItemUuidTest, IdentifiersAreDistinctAcrossThreads)
{
    for (const DrawCase& c : kDraws) {
        SCOPED_TRACE(c.name);
        constexpr int threads = 8;
        constexpr qsizetype perThread = 20000;
        std::vector<std::vector<QUuid>> drawn(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] { drawn[size_t(t)] = c.draw(perThread); });
        for (std::thread& w : workers)
            w.join();
        const std::vector<QUuid> again = c.draw(perThread);
        QSet<QUuid> seen;
        for (const std::vector<QUuid>& ids : drawn)
            for (const QUuid& id : ids)
                seen.insert(id);
        for (const QUuid& id : again)
            seen.insert(id);
        EXPECT_EQ(seen.size(), (threads + 1) * perThread);
    }
}

} // namespace
