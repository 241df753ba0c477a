// Reading large subtitle files: 100,000 cues of SubRip and of WebVTT from disk, each with CR LF
// and with LF line ends.
//
// Inputs: the shared peer inputs when they exist (cues-100k.srt and cues-100k.vtt under
// ${XDG_CACHE_HOME:-$HOME/.cache}/mirvanta-peers/subs, made by the peers' gen_subs.py), so the
// figures compare with the other tools run on the same files; otherwise files of our own. The
// other line-end variant of each is written next to them in a temporary folder.
//
// `bench_subtitles --once FILE` reads FILE a single time and prints the number of cues, to time
// the whole process (against `ffmpeg -i FILE -map 0 -c copy -f null -`, say).
//
// After the benchmarks it prints the share of each read spent drawing the cues' identifiers, and
// what drawing them from the system source would cost instead.
#include "IdDrawShare.h"
#include "playback/SubtitleFileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int cueCount = 100000;

QString timestamp(int milliseconds, char separator)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%03d", milliseconds / 3600000, milliseconds / 60000 % 60,
                  milliseconds / 1000 % 60, separator, milliseconds % 1000);
    return QString::fromLatin1(text);
}

QByteArray ownFile(bool webVTT)
{
    QByteArray text;
    text.reserve(cueCount * 80);
    if (webVTT)
        text += "WEBVTT\n\n";
    const char separator = webVTT ? '.' : ',';
    for (int i = 0; i < cueCount; ++i) {
        const int start = i * 2000;
        text += QByteArray::number(i + 1) + '\n';
        text += (timestamp(start, separator) + QStringLiteral(" --> ") + timestamp(start + 1500, separator)).toLatin1();
        if (webVTT)
            text += " align:start";
        text += "\nLine number " + QByteArray::number(i) + " of the subtitle\n<i>자막 두 번째 줄</i>\n\n";
    }
    return text;
}

QString peerFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/mirvanta-peers/subs");
}

QByteArray withLineEnds(QByteArray text, bool crlf)
{
    text.replace("\r\n", "\n");
    if (crlf)
        text.replace("\n", "\r\n");
    return text;
}

// The four inputs, made once per run.
struct Inputs {
    QTemporaryDir dir;
    QString source;  // where the texts came from
    QString paths[2][2];  // [webVTT][crlf]

    Inputs()
    {
        const QString peers = peerFolder();
        const bool havePeers = QFile::exists(peers + QStringLiteral("/cues-100k.srt"))
            && QFile::exists(peers + QStringLiteral("/cues-100k.vtt"));
        source = havePeers ? peers : QStringLiteral("generated");
        for (int webVTT = 0; webVTT < 2; ++webVTT) {
            const QString name = QStringLiteral("cues-100k.") + (webVTT ? QStringLiteral("vtt") : QStringLiteral("srt"));
            QByteArray text;
            if (havePeers) {
                QFile file(peers + QLatin1Char('/') + name);
                if (file.open(QIODevice::ReadOnly))
                    text = file.readAll();
            } else {
                text = ownFile(webVTT);
            }
            for (int crlf = 0; crlf < 2; ++crlf) {
                const QString path = dir.filePath((crlf ? QStringLiteral("crlf-") : QStringLiteral("lf-")) + name);
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(withLineEnds(text, crlf));
                paths[webVTT][crlf] = path;
            }
        }
    }
};

Inputs& inputs()
{
    static Inputs made;
    return made;
}

void readFile(benchmark::State& state, bool webVTT, bool crlf)
{
    const QUrl url = QUrl::fromLocalFile(inputs().paths[webVTT][crlf]);
    state.SetLabel(inputs().source.toStdString());
    for (auto _ : state) {
        const auto cues = SubtitleFileReader::loadSubtitleCues(url);
        if (cues.size() != cueCount)
            state.SkipWithError("wrong number of cues");
        benchmark::DoNotOptimize(cues.data());
    }
}

void BM_SubRip100k_CRLF(benchmark::State& state) { readFile(state, false, true); }
void BM_SubRip100k_LF(benchmark::State& state) { readFile(state, false, false); }
void BM_WebVTT100k_CRLF(benchmark::State& state) { readFile(state, true, true); }
void BM_WebVTT100k_LF(benchmark::State& state) { readFile(state, true, false); }

BENCHMARK(BM_SubRip100k_CRLF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubRip100k_LF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVTT100k_CRLF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVTT100k_LF)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        QCoreApplication app(argc, argv);
        QElapsedTimer timer;
        timer.start();
        const auto cues = SubtitleFileReader::loadSubtitleCues(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
        std::printf("%lld cues in %.1f ms\n", static_cast<long long>(cues.size()), timer.nsecsElapsed() / 1e6);
        return cues.isEmpty() ? 1 : 0;
    }
    QCoreApplication app(argc, argv);
    idshare::registerDraws(cueCount);
    benchmark::Initialize(&argc, argv);
    idshare::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printShares({{"BM_SubRip100k_CRLF", cueCount}, {"BM_SubRip100k_LF", cueCount},
                          {"BM_WebVTT100k_CRLF", cueCount}, {"BM_WebVTT100k_LF", cueCount}});
    benchmark::Shutdown();
    return 0;
}
