// Chunk window benchmark: the wall time of transcribing CHUNKS chunks against a local Gemini
// stand-in that answers each request after DELAY ms, for the windows 1, 2, 3 and 6
// (`transcription_max_concurrent`). With a fixed delay per request the time falls as the window
// grows, down to one delay per CHUNKS / window rounds.
//
//   bench_transcription [CHUNKS [DELAY]]     defaults: 6 chunks, 400 ms

#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "jobs/TranscriptionJobTestSupport.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "support/VendorStandIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writes 16 kHz mono 16-bit silence: one second is 32000 data bytes behind a 44-byte header.
// Returns false if the file cannot be opened or the write falls short.
bool writeSilentWav(const QString& path, int seconds)
{
    QByteArray wav("RIFF");
    const quint32 data = quint32(seconds) * 32000;
    // Appends the low byte first whatever the host's byte order: 32000 (0x7D00) in 4 bytes becomes
    // 00 7D 00 00.
    auto le = [&wav](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    le(36 + data, 4);
    wav.append("WAVEfmt ");
    // In order: format chunk size, PCM, channels, sample rate, bytes per second, bytes per frame,
    // bits per sample.
    le(16, 4), le(1, 2), le(1, 2), le(16000, 4), le(32000, 4), le(2, 2), le(16, 2);
    wav.append("data");
    le(data, 4);
    wav.append(QByteArray(qsizetype(data), '\0'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0, which becomes 1 chunk here and no delay below.
    const int chunks = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    const int delayMs = argc > 2 ? std::max(0, atoi(argv[2])) : 400;

    QTemporaryDir dir;
    Preferences::useSharedFile(dir.filePath(QStringLiteral("preferences.json")));
    VendorStandIn standIn(VendorStandIn::Vendor::gemini);
    if (!standIn.start())
        return 1;
    standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
    standIn.setDefaultReplyText(QStringLiteral(R"({"subtitles": [{"s": "0.5", "e": "1.0", "t": "Hi", "p": ""}]})"));
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, standIn.apiKey());
    const QString wav = dir.filePath(QStringLiteral("chunk.wav"));
    if (!writeSilentWav(wav, 1))
        return 1;

    int exitCode = 0;
    // With the defaults the delays alone add up to 2400, 1200, 800 and 400 ms for the four
    // windows.
    for (int window : {1, 2, 3, 6}) {
        Preferences::shared().setInteger(TranscriptionSettings::maxConcurrentKey, window);
        // Queues one delayed reply per chunk. The subtitle list in it is empty, so handling cues
        // adds next to nothing to the time.
        for (int i = 0; i < chunks; ++i) {
            VendorStandIn::Response reply = VendorStandIn::Response::text(
                R"({"candidates": [{"content": {"parts": [{"text": "{\"subtitles\": []}"}]}, "finishReason": "STOP"}]})",
                "application/json");
            reply.delayMs = delayMs;
            standIn.enqueue(VendorStandIn::Operation::generateContent, reply);
        }
        TranscriptionViewModel model;
        TranscriptionJob job;
        // The job starts out as transcribing with its audio files in place, all chunks sharing one
        // WAV, so only the chunk stage is run.
        job.status = TranscriptionJob::JobStatus::transcribing;
        job.mediaURL = QUrl(QStringLiteral("http://127.0.0.1/none"));
        for (int i = 0; i < chunks; ++i) {
            TranscriptionChunk chunk;
            chunk.index = i;
            chunk.audioFileURL = QUrl::fromLocalFile(wav);
            job.chunks.append(chunk);
        }
        model.setCurrentJob(job);
        QElapsedTimer timer;
        timer.start();
        model.scheduleChunks();
        // Gives up after 120 s, which large arguments can exceed: 400 chunks at 400 ms need 160 s
        // with window 1. The line is still printed, the remaining windows still run, and the exit
        // status becomes 1.
        const bool done = TranscriptionJobTestSupport::waitForStatus(model, TranscriptionJob::JobStatus::completed, 120000);
        std::printf("window %d: %d chunks, %d ms per reply: %lld ms%s\n", window, chunks, delayMs,
                    static_cast<long long>(timer.elapsed()), done ? "" : " (did not finish)");
        if (!done)
            exitCode = 1;
    }
    return exitCode;
}
