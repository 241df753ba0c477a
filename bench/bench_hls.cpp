// Playlist parsing at the sizes a long VOD or a wide ladder gives: a media playlist of 200,000
// segments with a key change every 1,000 segments (about 20 MB), and a master playlist of 100
// variants. Run with `--once` to parse the large playlist a single time (for /usr/bin/time -v).
#include "hls/M3U8Parser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

const QUrl kBase(QStringLiteral("https://vod.example.test/content/2024/show/episode-01/video/1080p/index.m3u8"));

QByteArray mediaPlaylist(int segments)
{
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:1\n"
                     "#EXT-X-PLAYLIST-TYPE:VOD\n";
    out.reserve(segments * 105);
    char line[256];
    for (int i = 0; i < segments; ++i) {
        if (i % 1000 == 0) {
            std::snprintf(line, sizeof line,
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example.test/k/%d.key\",IV=0x%032x\n", i / 1000, i);
            out += line;
        }
        std::snprintf(line, sizeof line, "#EXTINF:5.005000,\nsegment-%06d-a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f0a1b2c3.ts\n", i);
        out += line;
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}

QByteArray masterPlaylist(int variants)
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

void BM_ParseMediaPlaylist200k(benchmark::State& state)
{
    const QByteArray data = mediaPlaylist(200000);
    for (auto _ : state) {
        std::optional<M3U8Playlist> p = M3U8Parser::parse(data, kBase);
        if (!p || std::get<MediaPlaylist>(*p).segments.size() != 200000)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["playlist_MB"] = data.size() / 1e6;
}
BENCHMARK(BM_ParseMediaPlaylist200k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ParseMasterPlaylist100(benchmark::State& state)
{
    const QByteArray data = masterPlaylist(100);
    for (auto _ : state) {
        std::optional<M3U8Playlist> p = M3U8Parser::parse(data, kBase);
        if (!p || std::get<MasterPlaylist>(*p).variants.size() != 100)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ParseMasterPlaylist100)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
        const QByteArray data = mediaPlaylist(200000);
        QElapsedTimer timer;
        timer.start();
        const std::optional<M3U8Playlist> p = M3U8Parser::parse(data, kBase);
        std::printf("%.1f MB, %lld segments, parsed in %lld ms\n", data.size() / 1e6,
                    p ? static_cast<long long>(std::get<MediaPlaylist>(*p).segments.size()) : -1LL,
                    static_cast<long long>(timer.elapsed()));
        return p ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
