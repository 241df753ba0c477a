// The browser's message road under a burst: a page posting thousands of distinct media
// messages (the case that once held the main thread for minutes), and one oversized message.
//
//   bench_browser_messages                     the Google Benchmark cases below
//
// Burst/N: N distinct playlist messages, each parsed from its JSON text and handed to the
// model as the bridge does, into one tab, then one turn of the event loop; the tab keeps at
// most its cap. Target: 20,000 messages well under 2 s.
// Oversized: the bridge's refusal of a 1 MB message text (dropped before it is parsed).

#include "browser/BrowserTab.h"
#include "browser/ScriptMessageBridge.h"
#include "browser/WebBrowserViewModel.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void runBurst(benchmark::State& state)
{
    const int count = int(state.range(0));
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts.append(QStringLiteral("{\"src\":\"http://127.0.0.1:9/burst/%1.m3u8\",\"type\":\"\"}").arg(i));
    qsizetype kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<WebBrowserViewModel>();
        BrowserTab* tab = model->activeTab();
        state.ResumeTiming();
        for (const QString& text : texts) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            model->handleScriptMessage(tab, WebBrowserViewModel::videoDetectorHandlerName, doc.object());
        }
        QCoreApplication::processEvents();
        kept = tab->detectedMedia().size();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * count);
}

void runOversized(benchmark::State& state)
{
    ScriptMessageBridge bridge(QStringList{WebBrowserViewModel::videoDetectorHandlerName});
    const QString text = bridge.messagePrefix()
        + QStringLiteral("videoDetector:{\"top\":true,\"origin\":\"http://127.0.0.1\",\"sameOrigin\":true,\"ancestors\":[],\"url\":\"http://127.0.0.1/\"}\n")
        + QStringLiteral("{\"src\":\"http://127.0.0.1/a.m3u8\",\"pad\":\"")
        + QString(1024 * 1024, QLatin1Char('x')) + QStringLiteral("\"}");
    const QString source = ScriptMessageBridge::scriptSourceID(WebBrowserViewModel::bootstrapScriptName);
    for (auto _ : state)
        benchmark::DoNotOptimize(bridge.take(text, source));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences::useSharedFile(dir.filePath(QStringLiteral("preferences.json")));
    benchmark::RegisterBenchmark("Burst", runBurst)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Oversized", runOversized)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
