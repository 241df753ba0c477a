/*
 * Draws four 32-bit words per identifier from the system generator in one request, then copies
 * each group of 16 bytes into a UUID's fields and stamps the version and variant bits over them.
 */
#include "hls/RandomUuidBatch.h"

#include <QRandomGenerator>

#include <cstring>
#include <vector>

void RandomUuidBatch::fill(QUuid* out, qsizetype count)
{
    static_assert(sizeof(QUuid) == 16);
    if (count <= 0)
        return;
    std::vector<quint32> words(static_cast<size_t>(count) * 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    for (qsizetype i = 0; i < count; ++i) {
        QUuid& u = out[i];
        std::memcpy(&u.data1, &words[static_cast<size_t>(i) * 4], sizeof u.data1);
        std::memcpy(&u.data2, reinterpret_cast<const char*>(&words[static_cast<size_t>(i) * 4]) + 4, 2);
        std::memcpy(&u.data3, reinterpret_cast<const char*>(&words[static_cast<size_t>(i) * 4]) + 6, 2);
        std::memcpy(u.data4, reinterpret_cast<const char*>(&words[static_cast<size_t>(i) * 4]) + 8, 8);
        // Version 4 (random) and the DCE variant, as createUuid sets them.
        u.data3 = (u.data3 & 0x0FFF) | 0x4000;
        // Forces the top two bits to 10 and keeps the other six, so 0xFF becomes 0xBF.
        u.data4[0] = (u.data4[0] & 0x3F) | 0x80;
    }
}
