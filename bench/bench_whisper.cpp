// On-device recognition speed: one WAV decoded by the engine's recogniser (whisper.cpp through
// WhisperCppBackend, with the decoding options the engine uses), reported as a real-time factor
// (decoding seconds per second of audio; below 1 is faster than real time).
//
//   bench_whisper --write-model FILE [SHAPE [SEED]]
//       writes a model file of random f16 weights: SHAPE "base" (the layer sizes of the base model:
//       state 512, 8 heads, 6 encoder and 6 decoder layers, text context 448, multilingual
//       vocabulary; about 150 MB) or "tiny" (state 384, 6 heads, 4 and 4 layers). Its output is
//       a few timestamps, its compute is the real shape's.
//   bench_whisper MODEL_FOLDER WAV [ROUNDS]
//       loads MODEL_FOLDER/ggml-base.bin, decodes WAV ROUNDS times (default 1) and prints
//       audio_s, load_ms, the first and median decode_ms, rtf (median decode / audio) and the
//       segment count. bench/whisper_vs_cli.sh runs it against whisper.cpp's own whisper-cli.
#include "ai/ondevice/Recognizer.h"
#include "ai/ondevice/WhisperCppBackend.h"
#include "ai/ondevice/WhisperLocalEngine.h"
#include "core/DescribedError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFloat16>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Shape {
    qint32 vocab, audioCtx, state, heads, audioLayers, textCtx, textLayers, mels;
};

// Token ids below this are text; the end-of-text token and the other special ones follow.
constexpr qint64 kFirstSpecialToken = 50257;

constexpr Shape kBase{51865, 1500, 512, 8, 6, 448, 6, 80};
constexpr Shape kTiny{51865, 1500, 384, 6, 4, 448, 4, 80};

// Streams the file out as it is made: the base shape holds 74 million weights.
class ModelWriter {
public:
    ModelWriter(QFile& file, quint64 seed) : m_file(file), m_state(seed | 1) {}

    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        put(b, 4);
    }
    void f32(float v)
    {
        char b[4];
        qToLittleEndian(v, b);
        put(b, 4);
    }
    void bytes(const QByteArray& b) { put(b.constData(), b.size()); }

    // The first `zeroRows` rows (of ne[0] values each) are zero.
    void tensor(const QByteArray& name, std::initializer_list<qint32> ne, bool f16, qint64 zeroRows = 0)
    {
        i32(qint32(ne.size()));
        i32(qint32(name.size()));
        i32(f16 ? 1 : 0);
        qint64 count = 1;
        for (qint32 n : ne) {
            i32(n);
            count *= n;
        }
        bytes(name);
        const qint64 zeros = zeroRows * *ne.begin();
        for (qint64 i = 0; i < count; ++i) {
            // Small values in -0.1..0.1, as a trained layer's weights mostly are.
            const float v = i < zeros ? 0.0f : float(double(next() >> 11) / double(1ULL << 53) * 0.2 - 0.1);
            if (f16) {
                const qfloat16 h(v);
                char b[2];
                std::memcpy(b, &h, 2);
                put(b, 2);
            } else {
                f32(v);
            }
        }
    }
    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    quint64 next()
    {
        // xorshift64*: fast and the same on every machine for one seed.
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    void put(const char* p, qsizetype n)
    {
        m_buffer.append(p, n);
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        m_ok = m_ok && m_file.write(m_buffer) == m_buffer.size();
        m_buffer.clear();
    }

    QFile& m_file;
    quint64 m_state;
    QByteArray m_buffer;
    bool m_ok = true;
};

void block(ModelWriter& w, const QByteArray& p, qint32 s, bool cross)
{
    const auto attention = [&](const QByteArray& a) {
        w.tensor(a + "query.weight", {s, s}, true);
        w.tensor(a + "query.bias", {s}, false);
        w.tensor(a + "key.weight", {s, s}, true);
        w.tensor(a + "value.weight", {s, s}, true);
        w.tensor(a + "value.bias", {s}, false);
        w.tensor(a + "out.weight", {s, s}, true);
        w.tensor(a + "out.bias", {s}, false);
    };
    w.tensor(p + "attn_ln.weight", {s}, false);
    w.tensor(p + "attn_ln.bias", {s}, false);
    attention(p + "attn.");
    w.tensor(p + "mlp_ln.weight", {s}, false);
    w.tensor(p + "mlp_ln.bias", {s}, false);
    w.tensor(p + "mlp.0.weight", {s, 4 * s}, true);
    w.tensor(p + "mlp.0.bias", {4 * s}, false);
    w.tensor(p + "mlp.2.weight", {4 * s, s}, true);
    w.tensor(p + "mlp.2.bias", {s}, false);
    if (cross) {
        w.tensor(p + "cross_attn_ln.weight", {s}, false);
        w.tensor(p + "cross_attn_ln.bias", {s}, false);
        attention(p + "cross_attn.");
    }
}

int writeModel(const char* path, const Shape& shape, quint64 seed)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    ModelWriter w(file, seed);
    const Shape& m = shape;
    w.i32(0x67676d6c);
    for (qint32 v : {m.vocab, m.audioCtx, m.state, m.heads, m.audioLayers, m.textCtx, m.state, m.heads, m.textLayers,
                     m.mels, 1})
        w.i32(v);
    w.i32(m.mels);
    w.i32(201);
    for (int band = 0; band < m.mels; ++band)
        for (int f = 0; f < 201; ++f)
            w.f32(f >= band * 2 && f < band * 2 + 4 ? 0.5f : 0.0f);
    // The first 221 token ids; id 220 is the blank that the decoder looks up. The library names
    // the rest itself.
    w.i32(221);
    for (int i = 0; i < 221; ++i) {
        const QByteArray token = i == 220 ? QByteArray(" ") : QByteArray("t") + QByteArray::number(i);
        w.i32(qint32(token.size()));
        w.bytes(token);
    }
    const qint32 s = m.state;
    w.tensor("encoder.positional_embedding", {s, m.audioCtx}, false);
    w.tensor("encoder.conv1.weight", {3, m.mels, s}, true);
    w.tensor("encoder.conv1.bias", {1, s}, false);
    w.tensor("encoder.conv2.weight", {3, s, s}, true);
    w.tensor("encoder.conv2.bias", {1, s}, false);
    w.tensor("encoder.ln_post.weight", {s}, false);
    w.tensor("encoder.ln_post.bias", {s}, false);
    for (int i = 0; i < m.audioLayers; ++i)
        block(w, "encoder.blocks." + QByteArray::number(i) + '.', s, false);
    w.tensor("decoder.positional_embedding", {s, m.textCtx}, false);
    // Text tokens get zero embeddings, so every text token scores alike and the timestamp tokens
    // together always win: each window ends after a few tokens, as a real model's does on speech,
    // instead of running random text to the token limit at every fallback temperature (minutes
    // per window). The figure is then the encoder's and the few decoder steps', the same work on
    // both sides whatever detail the two set differently.
    w.tensor("decoder.token_embedding.weight", {s, m.vocab}, true, kFirstSpecialToken);
    w.tensor("decoder.ln.weight", {s}, false);
    w.tensor("decoder.ln.bias", {s}, false);
    for (int i = 0; i < m.textLayers; ++i)
        block(w, "decoder.blocks." + QByteArray::number(i) + '.', s, true);
    if (!w.finish() || !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    return 0;
}

double audioSeconds(const char* wav)
{
    return double(readRecognizerWav(QString::fromLocal8Bit(wav)).size()) / 16000.0;
}

int decode(const char* folder, const char* wav, int rounds)
{
    try {
        RecognizerConfiguration configuration;
        configuration.modelVariant = QStringLiteral("base");
        configuration.modelFolder = QString::fromLocal8Bit(folder);
        QElapsedTimer timer;
        timer.start();
        std::shared_ptr<Recognizer> recognizer = WhisperCppBackend::shared().load(configuration);
        const double loadMs = timer.nsecsElapsed() / 1e6;

        const DecodingOptions options = WhisperLocalEngine::decodingOptions(TranscriptionLanguage::english);
        std::vector<double> ms;
        qsizetype segments = 0;
        for (int r = 0; r < rounds; ++r) {
            timer.restart();
            const QList<RecognitionResult> results =
                recognizer->transcribe(QString::fromLocal8Bit(wav), options, [] { return std::optional<bool>(); });
            ms.push_back(timer.nsecsElapsed() / 1e6);
            segments = 0;
            for (const RecognitionResult& result : results)
                segments += result.segments.size();
        }
        const double audio = audioSeconds(wav);
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::printf("audio_s=%.2f load_ms=%.1f first_decode_ms=%.1f median_decode_ms=%.1f rtf=%.4f segments=%lld\n",
                    audio, loadMs, ms[0], median, median / 1000.0 / audio, static_cast<long long>(segments));
        return 0;
    } catch (const DescribedError& e) {
        std::fprintf(stderr, "%s\n", e.localizedDescription().toLocal8Bit().constData());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--write-model") == 0) {
        const char* shape = argc > 3 ? argv[3] : "base";
        const quint64 seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
        if (std::strcmp(shape, "base") != 0 && std::strcmp(shape, "tiny") != 0) {
            std::fprintf(stderr, "unknown shape %s (base or tiny)\n", shape);
            return 2;
        }
        return writeModel(argv[2], std::strcmp(shape, "tiny") == 0 ? kTiny : kBase, seed);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODEL_FOLDER WAV [ROUNDS] | --write-model FILE [base|tiny [SEED]]\n", argv[0]);
        return 2;
    }
    return decode(argv[1], argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
}
