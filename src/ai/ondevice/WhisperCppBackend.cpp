/*
 * Turns a model folder and a WAV file into timed text segments through whisper.cpp. Loading picks
 * the variant's file, opens it once, runs the checks on that descriptor, rewinds it and lets the
 * library read from it; the resulting context belongs to a recogniser and is freed with it. Each
 * transcription reads the audio into float samples, makes its own decoding state beside the shared
 * context, and copies the segments out before that state is freed.
 */
#include "ai/ondevice/WhisperCppBackend.h"

#include "ai/ondevice/WhisperModelFile.h"
#include "ai/ondevice/WhisperModelPins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <whisper.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void logToStderr(enum ggml_log_level level, const char* text, void*)
{
    // The loader reports every tensor at info level; keep warnings and errors only.
    if (level == GGML_LOG_LEVEL_ERROR || level == GGML_LOG_LEVEL_WARN)
        std::fputs(text, stderr);
}

// Each byte passes through quint8 first, because plain char may be signed and a byte such as 0x80
// would spread its sign over the higher bits. The bytes 80 3E 00 00 give 0x3E80, which is 16000.
quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 | quint32(quint8(p[3])) << 24;
}

quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// The library reads the model through this from the descriptor that was checked, so the bytes
// it loads are the bytes the checks saw, even if the name is swapped meanwhile.
struct DescriptorSource {
    int fd = -1;
    bool atEnd = false;

    // Loops because ::read may return fewer bytes than asked. A result below size means end of
    // file or a read error, and both set atEnd.
    static size_t read(void* context, void* output, size_t size)
    {
        auto* source = static_cast<DescriptorSource*>(context);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(source->fd, static_cast<char*>(output) + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                source->atEnd = true;
                break;
            }
            done += size_t(n);
        }
        return done;
    }
    static bool eof(void* context) { return static_cast<DescriptorSource*>(context)->atEnd; }
    // Does nothing, since the Descriptor in loadModel owns the file descriptor and closes it.
    static void close(void*) {}
};

// Closes the file on every way out of loadModel, the throws included; a negative value marks a
// failed open and is left alone.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

class WhisperCppRecognizer : public Recognizer {
public:
    explicit WhisperCppRecognizer(whisper_context* context) : m_context(context) {}
    ~WhisperCppRecognizer() override { whisper_free(m_context); }

    QList<RecognitionResult> transcribe(const QString& audioPath, const DecodingOptions& options,
                                        const ProgressCallback& onProgress) override
    {
        const std::vector<float> samples = readRecognizerWav(audioPath);

        std::unique_ptr<whisper_state, decltype(&whisper_free_state)> state(whisper_init_state(m_context),
                                                                             &whisper_free_state);
        if (!state)
            throw RecognizerError(QStringLiteral("디코딩 상태를 만들 수 없습니다"));

        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        // params.language keeps a bare pointer into this array, so the array must live until the
        // decode returns.
        const QByteArray language = options.language.toLatin1();
        params.n_threads = std::clamp(QThread::idealThreadCount(), 1, 4);
        params.translate = options.translate;
        params.language = language.isEmpty() ? nullptr : language.constData();
        // A null language already makes the library detect it. Setting this flag to true would end
        // the call after detection, without any text.
        params.detect_language = false;
        params.no_timestamps = options.withoutTimestamps;
        params.token_timestamps = options.wordTimestamps;
        params.print_special = false;  // nothing is printed: results come back as data
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.suppress_blank = options.suppressBlank;
        params.temperature = options.temperature;
        // whisper.cpp retries at temperature + k·increment up to 1.0: 0.2 gives five fallbacks.
        params.temperature_inc = options.temperatureFallbackCount > 0 ? options.temperatureIncrementOnFallback : 0.0f;
        params.greedy.best_of = options.topK;
        params.entropy_thold = options.compressionRatioThreshold;
        params.logprob_thold = options.logProbThreshold;
        params.no_speech_thold = options.noSpeechThreshold;

        struct Progress {
            const ProgressCallback* callback;
        } progress{&onProgress};
        // The C interface takes a plain function pointer, so the lambda captures nothing and finds
        // the callback through the user data. That points at a local, which is valid because the
        // decode below blocks until it is done.
        params.progress_callback = [](whisper_context*, whisper_state*, int, void* data) {
            const auto* p = static_cast<Progress*>(data);
            if (*p->callback)
                (*p->callback)();  // the engine never stops a decode early
        };
        params.progress_callback_user_data = &progress;

        if (whisper_full_with_state(m_context, state.get(), params, samples.data(), int(samples.size())) != 0)
            throw RecognizerError(QStringLiteral("음성 인식에 실패했습니다"));

        RecognitionResult result;
        const int count = whisper_full_n_segments_from_state(state.get());
        for (int i = 0; i < count; ++i) {
            RecognizedSegment segment;
            // whisper.cpp times are in units of 10 ms.
            segment.start = float(whisper_full_get_segment_t0_from_state(state.get(), i)) / 100.0f;
            segment.end = float(whisper_full_get_segment_t1_from_state(state.get(), i)) / 100.0f;
            segment.text = QString::fromUtf8(whisper_full_get_segment_text_from_state(state.get(), i));
            result.segments.append(segment);
        }
        return {result};
    }

private:
    whisper_context* m_context;
};

}  // namespace

// Built on first use; the language makes this first construction thread-safe.
WhisperCppBackend& WhisperCppBackend::shared()
{
    static WhisperCppBackend backend;
    return backend;
}

std::shared_ptr<Recognizer> WhisperCppBackend::loadModel(const RecognizerConfiguration& configuration)
{
    const QDir folder(configuration.modelFolder);
    const QList<QString> names = WhisperModelPinTable::installedFileNames(configuration.modelVariant);
    // Remains the choice when none of the names is found, so the missing-file error below names
    // the first candidate. The list must hold at least one name.
    QString file = names.first();
    for (const QString& name : names) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder.filePath(name)).constData(), &info) == 0) {
            file = name;
            break;
        }
    }
    const QString path = folder.filePath(file);
    if (!QFileInfo::exists(path))
        throw RecognizerError(QStringLiteral("모델 파일이 없습니다: ") + path);
    QString problem;
    const Descriptor model{WhisperModelFile::openModel(path, &problem)};
    if (model.fd < 0)
        throw RecognizerError(problem);
    if (const auto damaged = WhisperModelFile::check(model.fd))
        throw RecognizerError(*damaged);
    if (const auto changed = WhisperModelFile::checkManifest(configuration.modelFolder, file, model.fd))
        throw RecognizerError(*changed);
    // The library reads on from the descriptor's current offset, so it must stand at byte 0
    // whatever the checks have read.
    if (::lseek(model.fd, 0, SEEK_SET) != 0)
        throw RecognizerError(QStringLiteral("모델 파일을 읽을 수 없습니다: ") + path);

    whisper_log_set(&logToStderr, nullptr);
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    DescriptorSource source{model.fd};
    whisper_model_loader loader{&source, &DescriptorSource::read, &DescriptorSource::eof, &DescriptorSource::close};
    whisper_context* context = whisper_init_with_params_no_state(&loader, params);
    if (!context)
        throw RecognizerError(QStringLiteral("모델 파일을 읽을 수 없습니다: ") + path);
    return std::make_shared<WhisperCppRecognizer>(context);
}

// Walks the RIFF chunks from byte 12, just after the "RIFF", size and "WAVE" fields, until it
// meets the data chunk. A data chunk that comes before an accepted fmt chunk ends the walk with
// the format error.
std::vector<float> readRecognizerWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RecognizerError(QStringLiteral("오디오 파일을 열 수 없습니다: ") + path);
    const QByteArray bytes = file.readAll();
    const char* d = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        throw RecognizerError(QStringLiteral("WAV 파일이 아닙니다: ") + path);

    bool formatOk = false;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        const qint64 chunkSize = le32(d + pos + 4);
        const qint64 body = pos + 8;
        if (std::memcmp(d + pos, "fmt ", 4) == 0 && chunkSize >= 16 && body + 16 <= size) {
            // Format tag 1 is PCM, followed by the channel count, the sample rate and, at offset
            // 14, the bits per sample. Nothing is converted, so a stereo or 44.1 kHz file is
            // refused.
            formatOk = le16(d + body) == 1 && le16(d + body + 2) == 1 && le32(d + body + 4) == 16000
                       && le16(d + body + 14) == 16;
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            if (!formatOk)
                break;
            // The header may promise more bytes than the file holds; those present are used. An
            // odd last byte is dropped, so 7 bytes give 3 samples.
            const qint64 available = std::min(chunkSize, size - body);
            std::vector<float> samples(size_t(available / 2));
            // Dividing by 32768 maps -32768 to -1.0 and 32767 to just below 1.0.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(qint16(le16(d + body + 2 * qint64(i)))) / 32768.0f;
            return samples;
        }
        // Chunks are padded to an even length: a 5-byte chunk at 12 has its body at 20, and the
        // next chunk starts at 26.
        pos = body + chunkSize + (chunkSize & 1);
    }
    throw RecognizerError(QStringLiteral("16 kHz 모노 16비트 WAV 파일이 아닙니다: ") + path);
}
