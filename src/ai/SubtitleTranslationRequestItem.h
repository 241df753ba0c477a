#pragma once

#include <QString>

// One input row of a translation prompt: the cue's position in the chunk (from 0) and its text
// exactly as stored. Nothing else of a cue goes to the model.
struct SubtitleTranslationRequestItem {
    qint64 index = 0;
    QString text;

    bool operator==(const SubtitleTranslationRequestItem& other) const = default;
};
