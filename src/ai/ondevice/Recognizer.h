#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The on-device speech recogniser as the engine sees it: a backend loads a model into a
// Recognizer, which transcribes 16 kHz mono WAV files. Loading and decoding block; callers run
// them off the main thread.

struct RecognizerConfiguration {
    QString modelVariant;        // the size's raw value: "base", "small", "medium", "large-v3"
    QString modelFolder;         // the folder that holds the model file
    QString downloadBaseFolder;  // the models folder
    QString tokenizerFolder;
    bool verbose = true;
    bool loadNow = true;
    bool downloadMissing = false;
};

struct DecodingOptions {
    bool translate = false;
    QString language;  // "ko", "en", "ja", "zh"
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = true;
    float windowClipTime = 1.0f;
    bool suppressBlank = false;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
};

struct RecognizedSegment {
    float start = 0;  // seconds from the start of the file
    float end = 0;
    QString text;
};

struct RecognitionResult {
    QList<RecognizedSegment> segments;
};

// One loaded model. `transcribe` may be called from several threads at once.
class Recognizer {
public:
    // Called any number of times from the decoding thread; returning false asks to stop early,
    // std::nullopt (or true) continues.
    using ProgressCallback = std::function<std::optional<bool>()>;

    virtual ~Recognizer() = default;
    // Throws a DescribedError when the file cannot be read or decoding fails.
    virtual QList<RecognitionResult> transcribe(const QString& audioPath, const DecodingOptions& options,
                                                const ProgressCallback& onProgress) = 0;
};

// Makes recognisers. Loaded models are shared: while any holder keeps the recogniser of a
// signature ("variant|folder"), `load` of that signature returns the same instance, so engines
// made for concurrent chunks never hold the weights twice. Thread-safe.
class RecognizerBackend {
public:
    virtual ~RecognizerBackend() = default;

    // Blocks. Throws a DescribedError when the model cannot be loaded.
    std::shared_ptr<Recognizer> load(const RecognizerConfiguration& configuration);

    // The recogniser of that signature while anyone holds it, without loading or waiting for a
    // load that runs: callers on the main thread take a model that is alive at once, before
    // its last holder can let it go.
    std::shared_ptr<Recognizer> loaded(const QString& signature);

    static QString signature(const QString& variant, const QString& folder) { return variant + u'|' + folder; }

protected:
    virtual std::shared_ptr<Recognizer> loadModel(const RecognizerConfiguration& configuration) = 0;

private:
    struct Slot {
        std::mutex loading;  // one load per signature at a time; the others wait for its result
        std::weak_ptr<Recognizer> model;
    };
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<Slot>> m_slots;
};
