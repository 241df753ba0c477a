#pragma once

#include <QUuid>
#include <QtGlobal>

// Version 4 (random) UUIDs for the many items one file or playlist holds: segments, variants,
// cues, tracks, chunks. They come from a fast generator of the calling thread, seeded once per
// thread from the system's random source: drawing every identifier from the system source costs
// more than reading the item itself where the CPU's random instruction is slow (as on many
// virtual machines), and threads reading chunks of one file in parallel would contend for it.
//
// The identifiers are unique within the run (and across runs) with the odds of any random
// version 4 UUID, but they are not secrets: tokens, nonces and keys stay on
// QRandomGenerator::system(). Safe to call from several threads at once.
class ItemUuid {
public:
    static QUuid make();
    static void fill(QUuid* out, qsizetype count);
};
