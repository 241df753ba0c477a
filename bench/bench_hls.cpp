// Playlist parsing at the sizes a long VOD or a wide ladder gives.
//
// Inputs: the shared playlists in ${XDG_CACHE_HOME:-~/.cache}/mirvanta-peers/m3u8 when they exist
// (media-200k.m3u8: 200,000 segments with PROGRAM-DATE-TIME, media-200k-lean.m3u8 without it,
// master-100.m3u8), so the figures compare with other tools on the same bytes; otherwise playlists
// of the same shape generated here (a key change every 1,000 segments, 100 variants).
//
//   bench_hls                        Google Benchmark over every input (read from memory)
//   bench_hls --once FILE [ROUNDS]   read FILE from disk and parse it ROUNDS times (default 1),
//                                    printing the first round and the median of the later ones;
//                                    one round under /usr/bin/time -v gives the peak memory
//
// After the benchmarks it prints the share of each parse spent drawing the segments' and
// variants' identifiers, and what drawing them from the system source would cost instead.
#include "IdDrawShare.h"
#include "hls/M3U8Parser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const QUrl kBase(QStringLiteral("https://vod.example.test/content/2024/show/episode-01/video/1080p/index.m3u8"));

QByteArray generatedMedia(int segments, bool withDateTime)
{
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:0\n"
                     "#EXT-X-PLAYLIST-TYPE:VOD\n";
    out.reserve(segments * (withDateTime ? 90 : 35));
    char line[256];
    long long ms = 0;
    for (int i = 0; i < segments; ++i) {
        if (i % 1000 == 0) {
            std::snprintf(line, sizeof line, "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/key-%04d.bin\",IV=0x%032x\n",
                          i / 1000, i * 7919);
            out += line;
        }
        if (i > 0 && i % 40000 == 20000)
            out += "#EXT-X-DISCONTINUITY\n";
        const int duration = 3500 + (i * 7919) % 2999;
        std::snprintf(line, sizeof line, "#EXTINF:%d.%03d000,\n", duration / 1000, duration % 1000);
        out += line;
        if (withDateTime) {
            const long long s = ms / 1000;
            std::snprintf(line, sizeof line, "#EXT-X-PROGRAM-DATE-TIME:2025-03-%02lldT%02lld:%02lld:%02lld.%03lld+00:00\n",
                          1 + s / 86400, s / 3600 % 24, s / 60 % 60, s % 60, ms % 1000);
            out += line;
        }
        std::snprintf(line, sizeof line, "seg/%06d.ts\n", i);
        out += line;
        ms += duration;
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}

QByteArray generatedMaster(int variants)
{
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:4\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio/en.m3u8\"\n";
    char line[512];
    for (int i = 0; i < variants; ++i) {
        std::snprintf(line, sizeof line,
                      "#EXT-X-STREAM-INF:BANDWIDTH=%d,AVERAGE-BANDWIDTH=%d,RESOLUTION=%dx%d,FRAME-RATE=29.970,"
                      "CODECS=\"avc1.640028,mp4a.40.2\",AUDIO=\"aud\",NAME=\"v%d\"\nvariant-%03d/index.m3u8\n",
                      (i * 7919) % 100 * 50000 + 200000, (i * 7919) % 100 * 45000 + 180000, 640 + i * 16, 360 + i * 9, i, i);
        out += line;
    }
    return out;
}

QString sharedFolder()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QString base = cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QString::fromLocal8Bit(cache);
    return base + QStringLiteral("/mirvanta-peers/m3u8");
}

struct Input {
    QString name;
    QByteArray data;
    bool master = false;
    qsizetype count = 0; // segments or variants
};

// The shared file when it is there, else the generated stand-in of the same shape.
Input input(const char* name, bool master, qsizetype count, QByteArray (*generate)())
{
    QFile file(sharedFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".m3u8"));
    if (file.open(QIODevice::ReadOnly))
        return {QLatin1String(name) + QStringLiteral(" (shared)"), file.readAll(), master, count};
    return {QLatin1String(name) + QStringLiteral(" (generated)"), generate(), master, count};
}

qsizetype countOf(const std::optional<M3U8Playlist>& p, bool master)
{
    if (!p)
        return -1;
    if (master)
        return std::holds_alternative<MasterPlaylist>(*p) ? std::get<MasterPlaylist>(*p).variants.size() : -1;
    return std::holds_alternative<MediaPlaylist>(*p) ? std::get<MediaPlaylist>(*p).segments.size() : -1;
}

void runParse(benchmark::State& state, const Input& in)
{
    for (auto _ : state) {
        std::optional<M3U8Playlist> p = M3U8Parser::parse(in.data, kBase);
        if (countOf(p, in.master) != in.count)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(p);
        // Releasing 200,000 segments is not parsing; keep it out of the figure.
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.counters["playlist_MB"] = in.data.size() / 1e6;
}

int once(const char* path, int rounds)
{
    std::vector<double> ms;
    qsizetype count = -1;
    qsizetype bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", path);
            return 2;
        }
        const QByteArray data = file.readAll();
        std::optional<M3U8Playlist> p = M3U8Parser::parse(data, kBase);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        bytes = data.size();
        if (!p)
            return 1;
        count = std::holds_alternative<MediaPlaylist>(*p) ? std::get<MediaPlaylist>(*p).segments.size()
                                                          : std::get<MasterPlaylist>(*p).variants.size();
    }
    std::printf("bytes=%lld entries=%lld first_round_ms=%.1f", static_cast<long long>(bytes),
                static_cast<long long>(count), ms[0]);
    if (ms.size() > 1) {
        std::vector<double> later(ms.begin() + 1, ms.end());
        std::sort(later.begin(), later.end());
        std::printf(" later_rounds_median_ms=%.1f", later[later.size() / 2]);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);

    static const Input inputs[] = {
        input("media-200k", false, 200000, [] { return generatedMedia(200000, true); }),
        input("media-200k-lean", false, 200000, [] { return generatedMedia(200000, false); }),
        input("master-100", true, 100, [] { return generatedMaster(100); }),
    };
    std::map<std::string, long long> reads;
    for (const Input& in : inputs) {
        reads["Parse/" + in.name.toStdString()] = in.count;
        auto* b = benchmark::RegisterBenchmark(("Parse/" + in.name).toStdString().c_str(),
                                               [&in](benchmark::State& state) { runParse(state, in); });
        b->UseRealTime();
        if (in.master)
            b->Unit(benchmark::kMicrosecond);
        else
            b->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
    idshare::registerDraws(200000);
    idshare::registerDraws(100);
    benchmark::Initialize(&argc, argv);
    idshare::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printShares(reads);
    benchmark::Shutdown();
    return 0;
}
