// The scheduling of the compact relief: which worker draws which band of rows and runs which
// stage of passes, and who waits for whom. The kernels (drawing a row, smoothing a row) know
// nothing of it. The pipeline: draw (bands, on whichever thread would otherwise wait) -> pass 1
// -> pass 2 ... -> the host's rows (on the calling thread).
#include "relief/ReliefPipeline.h"

#include "platform/PlatformHooks.h"
#include "relief/ReliefDrawing.h"
#include "relief/ReliefSmoothing.h"

#include <algorithm>

namespace {
// Below this many pixels the run stays on the calling thread.
constexpr int64_t kParallelMinimumPixels = int64_t{1} << 18;

constexpr int64_t kNoStop = INT64_MAX;

// A stage tells the next of its progress every few rows: each telling moves a cache line from
// one processor to another, which costs about as much as smoothing a row.
constexpr int32_t kRowsPerPublish = 8;

void MarkBandDrawn(const CompactRelief* relief, int32_t first) {
    __atomic_store_n(CompactBandDrawnFlag(relief, first), 1, __ATOMIC_RELEASE);
}

int IsBandDrawn(const CompactRelief* relief, int32_t first) {
    return __atomic_load_n(CompactBandDrawnFlag(relief, first), __ATOMIC_ACQUIRE);
}

// How many rows from the top are drawn, moving `known` on over the bands drawn since.
int32_t RowsDrawn(const ReliefRun* run, int32_t* known) {
    const CompactRelief* relief = run->relief;
    while (*known < relief->height && IsBandDrawn(relief, *known))
        *known = std::min(*known + kCompactRowsPerBand, relief->height);
    return *known;
}

int32_t BandCount(const ReliefRun* run) {
    return (run->relief->height + kCompactRowsPerBand - 1) / kCompactRowsPerBand;
}

void DrawBand(ReliefRun* run, int32_t band) {
    const CompactRelief* relief = run->relief;
    int32_t first = band * kCompactRowsPerBand;
    int32_t last = std::min(first + kCompactRowsPerBand, relief->height);
    for (int32_t r = first; r < last; ++r)
        DrawCompactReliefRow(relief, r);
    MarkBandDrawn(relief, first);
}

// Draws bands of rows until none is left to take. Drawing never waits, so every band taken is
// finished.
void DrawBands(ReliefRun* run) {
    int32_t bands = BandCount(run);
    for (;;) {
        int32_t band = run->nextBand.fetch_add(1);
        if (band >= bands)
            return;
        DrawBand(run, band);
    }
}

// For a thread that waits on the drawing: draws the next band no one has taken, if it starts at
// row `needed` or above it (so the awaited row is not being drawn by anyone yet), and returns 1;
// 0 when there is none such, and the wait is for bands other threads are drawing.
int DrawAwaitedBand(ReliefRun* run, int32_t needed) {
    int32_t band = run->nextBand.load(std::memory_order_relaxed);
    if (band >= BandCount(run) || int64_t{band} * kCompactRowsPerBand > needed ||
        !run->nextBand.compare_exchange_strong(band, band + 1))
        return 0;
    DrawBand(run, band);
    return 1;
}

uint64_t Progress(int64_t stage, int32_t rows) {
    return (static_cast<uint64_t>(stage) << 32) | static_cast<uint32_t>(rows);
}

void Publish(ReliefRun* run, int64_t stage, int32_t rows) {
    run->progress[stage % kReliefProgressSlots].store(Progress(stage, rows),
                                                      std::memory_order_release);
}

// A short spin, then the processor for others: the awaited row is usually a few microseconds
// away, but the machine may have fewer free processors than workers.
void WaitAMoment(int32_t* spins) {
    if (++*spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        return;
    }
    YieldToOtherThreads();
}

// 1 once `stage` has begun: it publishes its progress from its start on.
int HasStageBegun(ReliefRun* run, int64_t stage) {
    uint64_t seen = run->progress[stage % kReliefProgressSlots].load(std::memory_order_acquire);
    return (seen >> 32) == static_cast<uint64_t>(stage);
}

// How many rows from the top `stage` has made final so far.
int32_t RowsFinishedBy(ReliefRun* run, int64_t stage) {
    uint64_t seen = run->progress[stage % kReliefProgressSlots].load(std::memory_order_acquire);
    if ((seen >> 32) != static_cast<uint64_t>(stage))
        return 0;
    return static_cast<int32_t>(seen & 0xFFFFFFFFu);
}

void NoteStop(ReliefRun* run, int64_t pass) {
    int64_t seen = run->stopAfter.load();
    while (pass < seen && !run->stopAfter.compare_exchange_weak(seen, pass)) {
    }
}

// One step of a stage: smoothing pass `step`.
struct StepState {
    int64_t step;
    int32_t next; // the next row it smooths
    int32_t done; // how many rows from the top it has made final
    int finished;
    CompactPass walk;
};

// Moves a pass on by at most one row, given how many rows the step before it (the drawing, or
// the pass before) has made final; returns 1 when it did something. Pass p smooths row r once
// rows up to r + 1 are final before it, and is complete (its first and last rows keep what the
// step before left) once the step before is.
int AdvanceStep(ReliefRun* run, StepState* state, int32_t before) {
    int32_t height = run->relief->height;
    if (state->next <= height - 2) {
        if (before < state->next + 2)
            return 0;
        SmoothCompactReliefRow(&state->walk, state->next);
        state->done = ++state->next;
        return 1;
    }
    if (before < height)
        return 0;
    state->done = height;
    state->finished = 1;
    if (state->walk.changed == 0)
        NoteStop(run, state->step);
    return 1;
}

// A stage runs its passes side by side on one thread, each a row or more behind the one before,
// so the rows one pass leaves are still in this processor's caches for the next. Its first pass
// follows the drawing or the last pass of the stage before, on other workers. A pass after one
// that changed nothing has nothing to do and stops.
void RunStage(ReliefRun* run, int64_t stage) {
    int64_t first = 1 + stage * run->stepsPerStage;
    int count = static_cast<int>(std::min<int64_t>(run->stepsPerStage, run->lastStep - first + 1));
    StepState steps[kMaxStepsPerStage];
    for (int j = 0; j < count; ++j) {
        StepState& state = steps[j];
        state.step = first + j;
        state.next = 1;
        state.done = 0;
        state.finished = 0;
        StartCompactPass(&state.walk, run->relief, state.step);
    }
    Publish(run, stage, 0);
    int32_t published = 0;
    int32_t drawn = 0;
    int32_t spins = 0;
    for (;;) {
        int advanced = 0, open = 0;
        for (int j = 0; j < count; ++j) {
            StepState& state = steps[j];
            if (!state.finished && state.step > run->stopAfter.load())
                state.finished = 1;
            if (state.finished)
                continue;
            ++open;
            int32_t before = j > 0       ? steps[j - 1].done
                             : stage > 0 ? RowsFinishedBy(run, stage - 1)
                                         : RowsDrawn(run, &drawn);
            advanced |= AdvanceStep(run, &state, before);
        }
        int32_t done = steps[count - 1].done;
        if (done != published &&
            (done - published >= kRowsPerPublish || done == run->relief->height || !advanced)) {
            published = done;
            Publish(run, stage, published);
        }
        if (open == 0)
            break;
        // A stage that cannot move on draws a band no one has taken: the first pass of all one
        // that holds the rows it needs next (or the last), any other stage any band, as every
        // stage waits on the drawing in the end.
        int32_t awaited = stage == 0 && !steps[0].finished
                              ? std::min(steps[0].next + 1, run->relief->height - 1)
                              : run->relief->height - 1;
        if (!advanced && DrawAwaitedBand(run, awaited))
            advanced = 1;
        if (advanced)
            spins = 0;
        else
            WaitAMoment(&spins);
    }
}

// Takes the next stage in order and runs it; 0 when none is left to run.
int RunNextStage(ReliefRun* run) {
    int64_t stage = run->nextStage.fetch_add(1);
    if (stage > run->lastStage || 1 + stage * run->stepsPerStage > run->stopAfter.load())
        return 0;
    RunStage(run, stage);
    return 1;
}

// Each worker takes the next stage in order until none is left, then draws bands while any is
// left. A stage waits only for the drawing, whose bands are each finished by whoever took them
// (drawing never waits, and a stage that waits draws the bands no one has taken), or for the
// stage before it, taken earlier by a worker that is running it; so any number of workers, one
// included, finishes everything.
void RunStages(void* context) {
    auto* run = static_cast<ReliefRun*>(context);
    while (RunNextStage(run)) {
    }
    DrawBands(run);
    run->activeWorkers.fetch_sub(1, std::memory_order_release);
}
} // namespace

int32_t ReliefWorkersFor(int32_t width, int32_t height, int32_t blur) {
    int32_t wanted = -1;
#if defined(ORBELUNE_PLATFORM_HOOKS)
    wanted = g_platformHooks.workersWanted;
#endif
    if (wanted >= 0)
        return std::min(wanted, kMaxWorkerCount);
    if (int64_t{width} * height < kParallelMinimumPixels)
        return 0;
    // The drawing costs more than the host's own work on its rows, so it is spread over a few
    // workers; then one worker per two passes, as a pass costs less than the host's work.
    int64_t beside = std::min<int64_t>(CountProcessors() - 1, kMaxWorkerCount);
    int64_t passes = std::max(blur, 0);
    int64_t perWorkerPair = std::max<int64_t>(kDrawingWorkers, (passes + 1) / 2);
    return static_cast<int32_t>(std::max<int64_t>(0, std::min(beside, perWorkerPair)));
}

void StartReliefRun(ReliefRun* run, CompactRelief* relief, int32_t blur, int32_t workers) {
    run->relief = relief;
    run->lastStep = std::max(blur, 0);
    workers = std::min(workers, kMaxWorkerCount);
    // The passes spread evenly over the workers, within what one stage holds.
    int64_t passes = run->lastStep;
    int64_t perWorker = (passes + std::max(workers, 1) - 1) / std::max(workers, 1);
    run->stepsPerStage = std::max<int64_t>(1, std::min<int64_t>(perWorker, kMaxStepsPerStage));
    run->lastStage = (passes + run->stepsPerStage - 1) / run->stepsPerStage - 1;
    run->nextBand.store(0);
    run->nextStage.store(0);
    run->hostDrawnRows = 0;
    run->hostFinalRows = 0;
    for (auto& slot : run->progress)
        slot.store(Progress(-1, 0)); // a stage no run has
    run->stopAfter.store(kNoStop);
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

namespace {
// How far down the calling thread, waiting for row `row`, draws bands no one has taken. Until the
// last stage has begun it would only wait, so it draws any band. From then on the awaited row
// is near, and as the calling thread's own work on the rows is the longest of the run, it draws
// only a band that the awaited row needs and no one has taken.
int32_t RowsToDrawWhileWaiting(ReliefRun* run, int32_t row) {
    int32_t last = run->relief->height - 1;
    if (run->lastStep == 0)
        return row;
    if (!HasStageBegun(run, run->lastStage))
        return last;
    // Pass p smooths row r once pass p - 1 has finished row r + 1.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{row} + run->lastStep + 1, last));
}

// 1 when row `row` is final as far as the calling thread knows. It looks again only for a row
// beyond the ones it knew to be final: each look reads a line the workers write, which costs
// about as much as the blend of a row while they are writing it.
int IsRowKnownFinal(ReliefRun* run, int32_t row) {
    if (row >= run->hostFinalRows) {
        int32_t rows = run->lastStep == 0 ? RowsDrawn(run, &run->hostDrawnRows)
                                          : RowsFinishedBy(run, run->lastStage);
        run->hostFinalRows = std::max(run->hostFinalRows, rows);
    }
    return row < run->hostFinalRows;
}
} // namespace

void WaitForReliefRow(ReliefRun* run, int32_t row) {
    if (run->workers == 0)
        return;
    int32_t spins = 0;
    for (;;) {
        if (IsRowKnownFinal(run, row))
            return;
        // After a pass that changed nothing the later passes stop early, so the map is final
        // once every worker has left.
        if (run->stopAfter.load() <= run->lastStep &&
            run->activeWorkers.load(std::memory_order_acquire) == 0)
            return;
        // With nothing left to draw, a stage no worker has taken yet (its worker is late: the
        // pool may have to create the thread, or the machine has no processor free) is run
        // here rather than waited for.
        if (DrawAwaitedBand(run, RowsToDrawWhileWaiting(run, row)) ||
            (run->nextStage.load(std::memory_order_relaxed) <= run->lastStage && RunNextStage(run)))
            spins = 0;
        else
            WaitAMoment(&spins);
    }
}

void PrefetchFinalReliefRow(ReliefRun* run, int32_t row) {
    const CompactRelief* relief = run->relief;
    if (row < 0 || row >= relief->height)
        return;
    // A row still being written stays with the processor writing it.
    if (run->workers == 0 || IsRowKnownFinal(run, row))
        PrefetchCompactReliefRow(relief, row);
}

void FinishReliefRun(ReliefRun* run) {
    if (run->workers > 0)
        FinishWorkers(&run->group);
    run->workers = 0;
}
