// The job progress sheets while chunks run: the cost of one redraw after one chunk's progress
// tick (the 0.4 s ticker of each processing chunk sends one), with 10, 60 and 200 chunks on the
// sheet (3 processing, a twentieth failed, the rest completed with a cue each).
//
//   BM_*Refresh            the sheet's redraw alone
//   BM_*RefreshToScreen    the redraw with the layout and the painting that follow it
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "platform/Preferences.h"
#include "playback/PlayerViewModel.h"
#include "ui/jobs/SubtitleTranslationProgressSheet.h"
#include "ui/jobs/TranscriptionProgressSheet.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

namespace {

// One player serves all the sheets. It is made on the first call, so after main() has set up the
// application and the preferences, and main() deletes it; no call may follow that.
PlayerViewModel* player()
{
    static PlayerViewModel* vm = new PlayerViewModel(MediaPlayer::Config{"null", "null", 5});
    return vm;
}

// The order of the status tests matters: chunk 0 also divides by 20 but stays processing. With 60
// chunks that gives 3 processing, 2 failed (20 and 40) and 55 completed; with 10, none fails.
template <typename Chunk, typename Status>
QList<Chunk> chunks(int count, auto fill)
{
    QList<Chunk> list;
    for (int i = 0; i < count; ++i) {
        Chunk chunk;
        chunk.index = i;
        const Status status = i < 3 ? Status::processing : i % 20 == 0 ? Status::failed : Status::completed;
        chunk.status = status;
        chunk.progress = status == Status::completed ? 1.0 : 0.1;
        if (status == Status::failed)
            chunk.errorMessage = QStringLiteral("HTTP 429: rate limited");
        // Runs after the status is set, because the callers' fill functions read it to decide
        // whether the chunk gets a cue.
        fill(chunk, i);
        list.append(chunk);
    }
    return list;
}

SubtitleCue cueAt(double start)
{
    return SubtitleCue{QUuid::createUuid(), start, start + 2, QStringLiteral("Words spoken in this chunk"), std::nullopt};
}

void transcriptionSheet(benchmark::State& state, bool toScreen)
{
    TranscriptionViewModel model;
    TranscriptionJob job;
    job.mediaTitle = QStringLiteral("Lecture 01");
    job.status = TranscriptionJob::JobStatus::transcribing;
    // Chunks lie end to end, 180 s each: chunk 5 covers 900 to 1080 s and its cue 900 to 902 s.
    job.chunks = chunks<TranscriptionChunk, TranscriptionChunk::ChunkStatus>(int(state.range(0)), [](auto& c, int i) {
        c.coreStartTime = 180.0 * i;
        c.coreEndTime = 180.0 * (i + 1);
        if (c.status == TranscriptionChunk::ChunkStatus::completed)
            c.resultCues = {cueAt(180.0 * i)};
    });
    model.setCurrentJob(job);
    // Declared after the model it points to, so it is destroyed first.
    TranscriptionProgressSheet sheet(&model, player());
    sheet.show();
    // Delivers the events that showing the sheet has posted, so the first timed round does not pay
    // for them.
    QCoreApplication::sendPostedEvents();
    double progress = 0.1;
    for (auto _ : state) {
        // Steps by 0.01 and wraps to 0.1 once it reaches 0.9, so each redraw has a new value to
        // show.
        progress = progress >= 0.9 ? 0.1 : progress + 0.01;
        // Chunk 1 is one of the three processing chunks. The write goes straight into the model's
        // job and announces nothing, hence the explicit jobChanged() below.
        model.currentJob()->chunks[1].progress = progress;
        if (toScreen) {
            model.jobChanged();
            QCoreApplication::sendPostedEvents();
        } else {
            sheet.refresh();
            // The notification and the events it posts are handled off the clock, so they neither
            // count here nor pile up into the next round.
            state.PauseTiming();
            model.jobChanged();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
        }
    }
}

void translationSheet(benchmark::State& state, bool toScreen)
{
    SubtitleTranslationViewModel model;
    SubtitleTranslationJob job;
    job.mediaTitle = QStringLiteral("Lecture 01");
    job.status = SubtitleTranslationJob::JobStatus::translating;
    job.chunks = chunks<SubtitleTranslationChunk, SubtitleTranslationChunk::ChunkStatus>(
        int(state.range(0)), [](auto& c, int i) {
            c.startTime = 120.0 * i;
            c.endTime = 120.0 * (i + 1);
            if (c.status == SubtitleTranslationChunk::ChunkStatus::completed)
                c.translatedCues = {cueAt(120.0 * i)};
        });
    model.setCurrentJob(job);
    SubtitleTranslationProgressSheet sheet(&model, player());
    sheet.show();
    QCoreApplication::sendPostedEvents();
    double progress = 0.1;
    for (auto _ : state) {
        progress = progress >= 0.9 ? 0.1 : progress + 0.01;
        // Works on a copy: the write to chunk 1 detaches its chunk list, and the model sees the
        // new progress only through setCurrentJob().
        SubtitleTranslationJob changed = *model.currentJob();
        changed.chunks[1].progress = progress;
        if (toScreen) {
            model.setCurrentJob(changed);
            QCoreApplication::sendPostedEvents();
        } else {
            // Whatever setCurrentJob() sets off directly stays off the clock; the explicit
            // refresh() is then timed with the new job already in place.
            state.PauseTiming();
            model.setCurrentJob(changed);
            state.ResumeTiming();
            sheet.refresh();
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
        }
    }
}

void BM_TranscriptionSheetRefresh(benchmark::State& state) { transcriptionSheet(state, false); }
void BM_TranscriptionSheetRefreshToScreen(benchmark::State& state) { transcriptionSheet(state, true); }
void BM_TranslationSheetRefresh(benchmark::State& state) { translationSheet(state, false); }
void BM_TranslationSheetRefreshToScreen(benchmark::State& state) { translationSheet(state, true); }

// Each Arg reaches the function as state.range(0), and every run builds its own model and sheet.
// The translation sheet is measured at 200 chunks only.
BENCHMARK(BM_TranscriptionSheetRefresh)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranscriptionSheetRefreshToScreen)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslationSheetRefresh)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslationSheetRefreshToScreen)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // On Unix the constructor takes the locale from the environment, so the numeric locale can
    // only be set after it.
    QApplication app(argc, argv);
    // libmpv refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    // Points the shared preferences at a temporary file before any model or player exists, keeping
    // the user's own settings out of the run.
    Preferences::useSharedFile(dir.filePath(QStringLiteral("preferences.json")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The sheets were local to their runs and are gone by now, while the application still exists.
    // If a filter ran no benchmark, this call makes the player just to delete it.
    delete player();
    return 0;
}
