#pragma once

#include <QUuid>
#include <QtGlobal>

// Random (version 4) UUIDs made many at a time: the bytes of a whole batch come from the system's
// random source in one read, where QUuid::createUuid asks it once per identifier. The results are
// as random and as unique as createUuid's. Safe to call from several threads at once.
class RandomUuidBatch {
public:
    static void fill(QUuid* out, qsizetype count);
};
