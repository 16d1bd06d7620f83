// The scheduling of the compact relief's stages: which worker runs which stage, and who waits
// for whom. The kernels (drawing a row, smoothing a row) know nothing of it.
#include "relief/ReliefPipeline.h"

#include "platform/PlatformHooks.h"

#include <algorithm>

namespace {
// Below this many pixels the run stays on the calling thread.
constexpr int64_t kParallelMinimumPixels = int64_t{1} << 18;

constexpr int64_t kNoStop = INT64_MAX;

uint64_t Progress(int64_t stage, int32_t rows) {
    return (static_cast<uint64_t>(stage) << 32) | static_cast<uint32_t>(rows);
}

void Publish(ReliefRun* run, int64_t stage, int32_t rows) {
    run->progress[stage % kReliefProgressSlots].store(Progress(stage, rows),
                                                      std::memory_order_release);
}

// 1 once `stage` has made its first `rows` rows final.
int HasFinishedRows(ReliefRun* run, int64_t stage, int32_t rows) {
    uint64_t seen = run->progress[stage % kReliefProgressSlots].load(std::memory_order_acquire);
    return (seen >> 32) == static_cast<uint64_t>(stage) && (seen & 0xFFFFFFFFu) >= uint64_t(rows);
}

// A short spin, then the processor for others: the awaited row is usually a few microseconds
// away, but the machine may have fewer free processors than workers.
void WaitAMoment(int32_t* spins) {
    if (++*spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        return;
    }
    YieldToOtherThreads();
}

// 1 once `stage` may smooth its row `row`: the stage before has made rows up to row + 1 final.
// 0 when the run stopped before `stage`, which then has nothing left to do.
int AwaitStageBefore(ReliefRun* run, int64_t stage, int32_t row) {
    int32_t spins = 0;
    for (;;) {
        if (run->stopAfter.load() < stage)
            return 0;
        if (HasFinishedRows(run, stage - 1, row + 2))
            return 1;
        WaitAMoment(&spins);
    }
}

void RunDrawingStage(ReliefRun* run) {
    const CompactRelief* relief = run->relief;
    Publish(run, 0, 0);
    for (int32_t r = 0; r < relief->height; ++r) {
        DrawCompactReliefRow(relief, r);
        Publish(run, 0, r + 1);
    }
}

void NoteStop(ReliefRun* run, int64_t pass) {
    int64_t seen = run->stopAfter.load();
    while (pass < seen && !run->stopAfter.compare_exchange_weak(seen, pass)) {
    }
}

// Pass p smooths row r once pass p - 1 has finished row r + 1; the first and last rows never
// change, so they are final once the passes before have made them so.
void RunSmoothingStage(ReliefRun* run, int64_t pass) {
    const CompactRelief* relief = run->relief;
    int32_t height = relief->height;
    Publish(run, pass, 0);
    CompactPass walk;
    StartCompactPass(&walk, relief, pass);
    for (int32_t r = 1; r <= height - 2; ++r) {
        if (!AwaitStageBefore(run, pass, r))
            return;
        SmoothCompactReliefRow(&walk, r);
        // Row 0 too: the wait above made the drawing of rows 0 ... r + 1 final.
        Publish(run, pass, r + 1);
    }
    // The last row keeps its drawn values; for maps of one or two rows, nothing else happens.
    if (!AwaitStageBefore(run, pass, height - 2))
        return;
    Publish(run, pass, height);
    if (walk.changed == 0)
        NoteStop(run, pass);
}

// Each worker takes the next stage in order until none is left. A stage waits only for the
// one before it, which was taken earlier by a worker that is running it, so any number of
// workers, one included, finishes every stage.
void RunStages(void* context) {
    auto* run = static_cast<ReliefRun*>(context);
    for (;;) {
        int64_t stage = run->nextStage.fetch_add(1);
        if (stage > run->lastStage || stage > run->stopAfter.load())
            break;
        if (stage == 0)
            RunDrawingStage(run);
        else
            RunSmoothingStage(run, stage);
    }
    run->activeWorkers.fetch_sub(1, std::memory_order_release);
}
} // namespace

int32_t ReliefWorkersFor(int32_t width, int32_t height, int32_t blur) {
    int64_t stages = int64_t{std::max(blur, 0)} + 1;
    int32_t wanted = -1;
#if defined(ORBELUNE_PLATFORM_HOOKS)
    wanted = g_platformHooks.workersWanted;
#endif
    if (wanted >= 0)
        return static_cast<int32_t>(std::min<int64_t>(wanted, kMaxWorkerCount));
    if (int64_t{width} * height < kParallelMinimumPixels)
        return 0;
    int64_t beside = CountProcessors() - 1;
    return static_cast<int32_t>(
        std::max<int64_t>(0, std::min({stages, beside, int64_t{kMaxWorkerCount}})));
}

void StartReliefRun(ReliefRun* run, CompactRelief* relief, int32_t blur, int32_t workers) {
    run->relief = relief;
    run->lastStage = std::max(blur, 0);
    run->nextStage.store(0);
    for (auto& slot : run->progress)
        slot.store(Progress(-1, 0)); // a stage no run has
    run->stopAfter.store(kNoStop);
    workers = std::min(workers, kMaxWorkerCount);
    run->activeWorkers.store(std::max(workers, 1));
    run->workers = workers > 0 ? StartWorkers(&run->group, workers, RunStages, run) : 0;
    if (run->workers > 0) {
        // Workers asked for and not had count as done at once.
        run->activeWorkers.fetch_sub(workers - run->workers);
        return;
    }
    run->activeWorkers.store(1);
    RunStages(run);
}

void WaitForReliefRow(ReliefRun* run, int32_t row) {
    if (run->workers == 0)
        return;
    int32_t spins = 0;
    for (;;) {
        if (HasFinishedRows(run, run->lastStage, row + 1))
            return;
        // After a pass that changed nothing the later passes stop early, so the map is final
        // once every worker has left.
        if (run->stopAfter.load() <= run->lastStage &&
            run->activeWorkers.load(std::memory_order_acquire) == 0)
            return;
        WaitAMoment(&spins);
    }
}

void FinishReliefRun(ReliefRun* run) {
    if (run->workers > 0)
        FinishWorkers(&run->group);
    run->workers = 0;
}
