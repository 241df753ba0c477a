// Reading large subtitle files: 100,000 cues of SubRip and of WebVTT from disk.
#include "playback/SubtitleFileReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int cueCount = 100000;

QString timestamp(int milliseconds, char separator)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%03d", milliseconds / 3600000, milliseconds / 60000 % 60,
                  milliseconds / 1000 % 60, separator, milliseconds % 1000);
    return QString::fromLatin1(text);
}

QString makeFile(const QTemporaryDir& dir, bool webVTT)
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
    const QString path = dir.filePath(webVTT ? QStringLiteral("big.vtt") : QStringLiteral("big.srt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

void readFile(benchmark::State& state, bool webVTT)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(makeFile(dir, webVTT));
    for (auto _ : state) {
        const auto cues = SubtitleFileReader::loadSubtitleCues(url);
        if (cues.size() != cueCount)
            state.SkipWithError("wrong number of cues");
        benchmark::DoNotOptimize(cues.data());
    }
}

void BM_SubRip100k(benchmark::State& state) { readFile(state, false); }
void BM_WebVTT100k(benchmark::State& state) { readFile(state, true); }

BENCHMARK(BM_SubRip100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVTT100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
