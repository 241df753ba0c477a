#pragma once

#include "support/TempPreferences.h"
#include "ai/ondevice/Recognizer.h"
#include "core/DescribedError.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Preferences and the XDG data folder (the models folder's root) in a fresh temporary folder.
class OnDeviceTest : public TempPreferencesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    QString dataHome() const { return tempPath(QStringLiteral("data")); }
    QString modelsFolder() const { return dataHome() + QStringLiteral("/Mirvanta/Whisper/Models"); }

private:
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
};

// A whisper.cpp model file in the library's format with random f16 weights and tiny
// dimensions (state 8 unless given, one head, one encoder and one decoder layer, text context
// 32). With `q5_0` the 2-D weights are q5_0 blocks instead (the state must be a multiple of 32).
struct TinyWhisperModel {
    QByteArray bytes;
    qint64 firstTensorOffset = 0;
    qint64 lastTensorDataOffset = 0;   // where the last tensor's data begins
    qint64 tokenEmbeddingDataOffset = 0;
    qint64 tokenEmbeddingDataSize = 0;
};
TinyWhisperModel makeTinyWhisperModel(quint32 seed = 1, qint32 state = 8, bool q5_0 = false);
bool writeFile(const QString& path, const QByteArray& bytes);

// Speech as a 16 kHz mono 16-bit WAV file, made by espeak-ng and sox.
QString speechWav(const QString& folder);

class ScriptedError : public DescribedError {
public:
    explicit ScriptedError(QString text) : m_text(std::move(text)) {}
    QString localizedDescription() const override { return m_text; }

private:
    QString m_text;
};

// A recogniser backend whose loads and results are scripted by the test.
class FakeRecognizerBackend : public RecognizerBackend {
public:
    struct Load {
        QString variant;
        QString folder;
    };

    // What every recogniser returns, and how many progress reports it gives first.
    QList<RecognitionResult> results;
    int progressReports = 2;
    // Folders whose load fails with this text.
    QStringList failingFolders;
    QString failureText = QStringLiteral("  broken weights \n");
    QString decodeFailure;  // non-empty: transcribe throws it

    // While closed, decodes wait at the gate (to hold calls in flight).
    void closeGate();
    void openGate();
    int decodesInside();

    QList<Load> loads() const;
    int maxConcurrentDecodes() const { return m_maxConcurrent; }

protected:
    std::shared_ptr<Recognizer> loadModel(const RecognizerConfiguration& configuration) override;

private:
    friend class FakeRecognizer;
    void passGate();
    mutable QMutex m_loadsMutex;
    QList<Load> m_loads;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = true;
    int m_inDecode = 0;
    std::atomic<int> m_maxConcurrent{0};
};
