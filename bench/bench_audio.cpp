// Audio pipeline benchmark, as a whole process so that it can be timed side by side with
// `ffmpeg -vn -ac 1 -ar 16000 -c:a pcm_s16le` on the same media, and its peak memory compared
// between a short and a long input:
//
//   bench_audio extract MEDIA OUT.wav   the first audio track of MEDIA as a 16 kHz mono WAV
//   bench_audio detect WAV              speech detection over WAV (reading included)
//   bench_audio split WAV FOLDER        detection (not timed), then chunks of 180 s into FOLDER
//
// Each prints the seconds of audio, the wall time of the step and its speed against real time.
// Inputs: the peers' generated 60-minute file (H.264 with 48 kHz stereo AAC speech), or a
// shorter cut of it (ffmpeg -i test60.mp4 -t 600 -c copy test10.mp4) for the memory check.
// Exit status 0 only when the step succeeded.

#include "jobs/AudioExtractor.h"
#include "jobs/AudioSplitter.h"
#include "jobs/SpeechDetector.h"
#include "platform/AudioFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace {

double audioSeconds(const QString& wav)
{
    AudioFile file;
    return file.open(wav) ? 0.0 : file.duration();
}

void report(const char* step, double seconds, qint64 nanoseconds)
{
    const double wall = double(nanoseconds) / 1e9;
    std::printf("%s: %.1f s of audio in %.3f s (%.0fx real time)\n", step, seconds, wall,
                wall > 0 ? seconds / wall : 0.0);
}

QCoro::Task<int> run(QStringList args)
{
    const QString mode = args.value(1);
    try {
        if (mode == QLatin1String("extract") && args.size() == 4) {
            QElapsedTimer timer;
            timer.start();
            QCoro::Task<> extraction =
                AudioExtractor::extractAudio(QUrl::fromLocalFile(args[2]), QUrl::fromLocalFile(args[3]));
            co_await extraction;
            report("extract", audioSeconds(args[3]), timer.nsecsElapsed());
            co_return 0;
        }
        if (mode == QLatin1String("detect") && args.size() == 3) {
            QElapsedTimer timer;
            timer.start();
            const QList<VADSegment> segments = SileroVAD::detectSpeechSegments(QUrl::fromLocalFile(args[2]), 0.5, 300);
            const qint64 elapsed = timer.nsecsElapsed();
            std::printf("%lld segments\n", static_cast<long long>(segments.size()));
            report("detect", audioSeconds(args[2]), elapsed);
            co_return 0;
        }
        if (mode == QLatin1String("split") && args.size() == 4) {
            const QList<VADSegment> segments = SileroVAD::detectSpeechSegments(QUrl::fromLocalFile(args[2]), 0.5, 300);
            QElapsedTimer timer;
            timer.start();
            QCoro::Task<QList<SplitChunkResult>> splitting = SileroVAD::splitAudio(
                QUrl::fromLocalFile(args[2]), segments, QUrl::fromLocalFile(args[3]), 180, 45, 5, 30);
            const QList<SplitChunkResult> chunks = co_await splitting;
            const qint64 elapsed = timer.nsecsElapsed();
            std::printf("%lld chunks\n", static_cast<long long>(chunks.size()));
            report("split", audioSeconds(args[2]), elapsed);
            co_return 0;
        }
    } catch (const DescribedError& error) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), error.what());
        co_return 1;
    }
    std::fprintf(stderr, "usage: bench_audio extract MEDIA OUT.wav | detect WAV | split WAV FOLDER\n");
    co_return 2;
}

// A free function, not a capturing lambda: its arguments live in the coroutine frame.
QCoro::Task<> runAndQuit(QStringList args, int* status)
{
    QCoro::Task<int> step = run(std::move(args));
    *status = co_await step;
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int status = 1;
    std::optional<QCoro::Task<>> running;
    // Started inside the event loop, so that a step that never suspends can still quit it.
    QTimer::singleShot(0, [&] { running.emplace(runAndQuit(QCoreApplication::arguments(), &status)); });
    QCoreApplication::exec();
    return status;
}
