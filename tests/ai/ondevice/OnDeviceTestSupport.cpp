/*
 * Gives the on-device tests their surroundings: an XDG data folder for the test alone, small
 * generated whisper.cpp model files, a spoken WAV clip and a scripted backend. A model file grows
 * in one byte buffer, header first and tensors last, and the offsets at which tests later cut it
 * are noted on the way. In the fake backend one mutex guards both the gate and the count of
 * running decodes.
 */
#include "ai/ondevice/OnDeviceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <QFloat16>

#include <chrono>

// The base class runs first, because dataHome() is built from its temporary path. The flag is kept
// beside the old value since qgetenv returns an empty array for an unset and for an empty variable
// alike, and TearDown has to tell them apart.
void OnDeviceTest::SetUp()
{
    TempPreferencesTest::SetUp();
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
}

void OnDeviceTest::TearDown()
{
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    TempPreferencesTest::TearDown();
}

namespace {

class ModelWriter {
public:
    ModelWriter(quint32 seed, bool q5_0) : m_random(seed), m_q5_0(q5_0) {}
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_bytes.append(b, 4);
    }
    void f32(float v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_bytes.append(b, 4);
    }
    // Appends the number of dimensions, name length, type, dimensions, name and data, in that
    // order. Only tensors passed with `f16` and exactly two dimensions are quantised, so in a q5_0
    // file the 3-D convolution weights stay f16 and the biases stay f32.
    void tensor(const QByteArray& name, QList<qint32> ne, bool f16, TinyWhisperModel& model)
    {
        // Zero can mean "not set yet" because the header is already in the buffer when the first
        // tensor arrives.
        if (model.firstTensorOffset == 0)
            model.firstTensorOffset = m_bytes.size();
        // A quantised file stores its 2-D weights as q5_0: blocks of 32 values in 22 bytes (an
        // f16 scale, 4 bytes of high bits, 16 bytes of low nibbles).
        const bool quantised = m_q5_0 && f16 && ne.size() == 2;
        i32(ne.size());
        i32(name.size());
        i32(quantised ? 6 : f16 ? 1 : 0);
        qint64 count = 1;
        for (qint32 n : ne) {
            i32(n);
            count *= n;
        }
        m_bytes.append(name);
        // Overwritten by each tensor, so the value left at the end belongs to the last one.
        model.lastTensorDataOffset = m_bytes.size();
        if (name == "decoder.token_embedding.weight") {
            model.tokenEmbeddingDataOffset = m_bytes.size();
            // With state 32 and q5_0 the embedding has 32 * 51864 values, which is 51864 blocks or
            // 1141008 bytes; with state 8 in f16 it is 8 * 51864 * 2 = 829824 bytes.
            model.tokenEmbeddingDataSize = quantised ? count / 32 * 22 : count * 2;
        }
        if (quantised) {
            for (qint64 block = 0; block < count / 32; ++block) {
                const qfloat16 scale(0.01f);
                char b[2];
                std::memcpy(b, &scale, 2);
                m_bytes.append(b, 2);
                for (int i = 0; i < 20; ++i)
                    m_bytes.append(char(m_random.bounded(256)));
            }
            return;
        }
        for (qint64 i = 0; i < count; ++i) {
            const float v = float(m_random.generateDouble() * 0.2 - 0.1);
            if (f16) {
                const qfloat16 h(v);
                char b[2];
                std::memcpy(b, &h, 2);
                m_bytes.append(b, 2);
            } else {
                f32(v);
            }
        }
    }
    QByteArray& bytes() { return m_bytes; }

private:
    QRandomGenerator m_random;
    bool m_q5_0;
    QByteArray m_bytes;
};

// Writes one transformer layer under the name prefix `p`. The decoder sets `cross` to add a second
// attention group. The feed-forward part widens to four times the state, 32 for a state of 8.
void block(ModelWriter& w, const QByteArray& p, qint32 s, bool cross, TinyWhisperModel& m)
{
    const auto attention = [&](const QByteArray& a) {
        w.tensor(a + "query.weight", {s, s}, true, m);
        w.tensor(a + "query.bias", {s}, false, m);
        w.tensor(a + "key.weight", {s, s}, true, m);
        w.tensor(a + "value.weight", {s, s}, true, m);
        w.tensor(a + "value.bias", {s}, false, m);
        w.tensor(a + "out.weight", {s, s}, true, m);
        w.tensor(a + "out.bias", {s}, false, m);
    };
    w.tensor(p + "attn_ln.weight", {s}, false, m);
    w.tensor(p + "attn_ln.bias", {s}, false, m);
    attention(p + "attn.");
    w.tensor(p + "mlp_ln.weight", {s}, false, m);
    w.tensor(p + "mlp_ln.bias", {s}, false, m);
    w.tensor(p + "mlp.0.weight", {s, 4 * s}, true, m);
    w.tensor(p + "mlp.0.bias", {4 * s}, false, m);
    w.tensor(p + "mlp.2.weight", {4 * s, s}, true, m);
    w.tensor(p + "mlp.2.bias", {s}, false, m);
    if (cross) {
        w.tensor(p + "cross_attn_ln.weight", {s}, false, m);
        w.tensor(p + "cross_attn_ln.bias", {s}, false, m);
        attention(p + "cross_attn.");
    }
}

}  // namespace

TinyWhisperModel makeTinyWhisperModel(quint32 seed, qint32 state, bool q5_0)
{
    const qint32 nVocab = 51864, audioCtx = 1500, s = state, textCtx = 32, mels = 80;
    TinyWhisperModel model;
    ModelWriter w(seed, q5_0);
    w.i32(0x67676d6c);
    for (qint32 v : {nVocab, audioCtx, s, 1, 1, textCtx, s, 1, 1, mels, q5_0 ? 2008 : 1})
        w.i32(v);
    w.i32(mels);
    w.i32(201);
    // Each of the 80 filters covers four of the 201 bins and shares two with the next: filter 0
    // has bins 0 to 3, filter 1 has 2 to 5, filter 79 has 158 to 161.
    for (int m = 0; m < mels; ++m)
        for (int f = 0; f < 201; ++f)
            w.f32(f >= m * 2 && f < m * 2 + 4 ? 0.5f : 0.0f);
    // The first 221 GPT-2 ids; id 220 is the blank the decoder looks up.
    w.i32(221);
    for (int i = 0; i < 221; ++i) {
        const QByteArray token = i == 220 ? QByteArray(" ") : QByteArray("t") + QByteArray::number(i);
        w.i32(token.size());
        w.bytes().append(token);
    }
    w.tensor("encoder.positional_embedding", {s, audioCtx}, false, model);
    w.tensor("encoder.conv1.weight", {3, mels, s}, true, model);
    w.tensor("encoder.conv1.bias", {1, s}, false, model);
    w.tensor("encoder.conv2.weight", {3, s, s}, true, model);
    w.tensor("encoder.conv2.bias", {1, s}, false, model);
    w.tensor("encoder.ln_post.weight", {s}, false, model);
    w.tensor("encoder.ln_post.bias", {s}, false, model);
    block(w, "encoder.blocks.0.", s, false, model);
    w.tensor("decoder.positional_embedding", {s, textCtx}, false, model);
    w.tensor("decoder.token_embedding.weight", {s, nVocab}, true, model);
    w.tensor("decoder.ln.weight", {s}, false, model);
    w.tensor("decoder.ln.bias", {s}, false, model);
    block(w, "decoder.blocks.0.", s, true, model);
    model.bytes = w.bytes();
    return model;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString speechWav(const QString& folder)
{
    const QString raw = QDir(folder).filePath(QStringLiteral("speech-raw.wav"));
    const QString wav = QDir(folder).filePath(QStringLiteral("speech.wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, QStringLiteral("The quick brown fox jumps over the lazy dog.")});
    // A program that does not start, runs over 30 seconds or exits with a nonzero code leads to an
    // empty path, which the caller can test for.
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0)
        return {};
    QProcess sox;
    sox.start(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                      QStringLiteral("-b"), QStringLiteral("16"), wav});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return {};
    return wav;
}

class FakeRecognizer : public Recognizer {
public:
    explicit FakeRecognizer(FakeRecognizerBackend& backend) : m_backend(backend) {}
    // The call is counted before it waits, so decodesInside() also sees decodes held at the gate.
    // The lock has to be dropped before passGate(), which takes the same non-recursive mutex. The
    // count goes down before a scripted failure is thrown, so a failed decode does not stay
    // counted.
    QList<RecognitionResult> transcribe(const QString&, const DecodingOptions&, const ProgressCallback& onProgress) override
    {
        {
            std::unique_lock lock(m_backend.m_gateMutex);
            ++m_backend.m_inDecode;
            m_backend.m_maxConcurrent = std::max(m_backend.m_maxConcurrent.load(), m_backend.m_inDecode);
            m_backend.m_gateChanged.notify_all();
        }
        m_backend.passGate();
        for (int i = 0; i < m_backend.progressReports; ++i)
            onProgress();
        {
            std::unique_lock lock(m_backend.m_gateMutex);
            --m_backend.m_inDecode;
        }
        if (!m_backend.decodeFailure.isEmpty())
            throw ScriptedError(m_backend.decodeFailure);
        return m_backend.results;
    }

private:
    FakeRecognizerBackend& m_backend;
};

void FakeRecognizerBackend::closeGate()
{
    std::lock_guard lock(m_gateMutex);
    m_gateOpen = false;
}

void FakeRecognizerBackend::openGate()
{
    std::lock_guard lock(m_gateMutex);
    m_gateOpen = true;
    m_gateChanged.notify_all();
}

// Returns at once if the gate is open. The wait ends after 20 seconds even when the gate stays
// closed, and the decode then goes on, so a test that never opens it does not hang.
void FakeRecognizerBackend::passGate()
{
    std::unique_lock lock(m_gateMutex);
    m_gateChanged.wait_for(lock, std::chrono::seconds(20), [this] { return m_gateOpen; });
}

int FakeRecognizerBackend::decodesInside()
{
    std::lock_guard lock(m_gateMutex);
    return m_inDecode;
}

QList<FakeRecognizerBackend::Load> FakeRecognizerBackend::loads() const
{
    QMutexLocker lock(&m_loadsMutex);
    return m_loads;
}

// The attempt is recorded before the failure check, so loads() counts failed loads too. The
// recogniser keeps a reference to this backend, which must therefore outlive it.
std::shared_ptr<Recognizer> FakeRecognizerBackend::loadModel(const RecognizerConfiguration& configuration)
{
    {
        QMutexLocker lock(&m_loadsMutex);
        m_loads.append({configuration.modelVariant, configuration.modelFolder});
    }
    if (failingFolders.contains(configuration.modelFolder))
        throw ScriptedError(failureText);
    return std::make_shared<FakeRecognizer>(*this);
}
