#pragma once

#include "ai/ondevice/Recognizer.h"
#include "core/DescribedError.h"

#include <vector>

// The real recogniser: whisper.cpp on the CPU. One whisper context (the weights) per loaded
// model, one decoding state per transcription, so overlapping calls on one model are safe.
// The variant's model file of the folder (WhisperModelPinTable::installedFileNames) is opened
// once without blocking, checked (WhisperModelFile: a regular file, its format, its install
// record) and handed to the library through that same descriptor.
class WhisperCppBackend : public RecognizerBackend {
public:
    // The process-wide backend, whose loaded models every engine shares.
    static WhisperCppBackend& shared();

protected:
    std::shared_ptr<Recognizer> loadModel(const RecognizerConfiguration& configuration) override;
};

// Reads a 16-bit PCM mono 16 kHz WAV file into samples in -1...1. Throws RecognizerError.
std::vector<float> readRecognizerWav(const QString& path);

// What the recogniser throws: a text for the user (Korean, like the engine's texts).
class RecognizerError : public DescribedError {
public:
    explicit RecognizerError(QString message) : m_message(std::move(message)) {}
    QString localizedDescription() const override { return m_message; }

private:
    QString m_message;
};
