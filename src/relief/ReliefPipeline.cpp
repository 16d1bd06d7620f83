// The scheduling of the compact relief's stages: which worker runs which stage, and who waits
// for whom. The kernels (drawing a row, smoothing a row) know nothing of it.
#include "relief/ReliefPipeline.h"

#include "platform/PlatformHooks.h"

#include <algorithm>

namespace {
// Below this many pixels the run stays on the calling thread.
constexpr int64_t kParallelMinimumPixels = int64_t{1} << 18;

constexpr int64_t kNoStop = INT64_MAX;

// A stage tells the next of its progress every few rows: each telling moves a cache line from
// one processor to another, which costs about as much as smoothing a row.
constexpr int32_t kRowsPerPublish = 8;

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

// One step of a stage: the drawing (step 0) or smoothing pass `step`.
struct StepState {
    int64_t step;
    int32_t next; // the next row it works on
    int32_t done; // how many rows from the top it has made final
    int finished;
    CompactPass walk;
};

// Moves a step on by at most one row, given how many rows the step before it has made final.
// Returns 1 when it did something. The drawing needs nothing before it; pass p smooths row r
// once the step before has made rows up to r + 1 final, and is complete (its first and last
// rows keep what the step before left) once that step is.
int AdvanceStep(ReliefRun* run, StepState* state, int32_t before) {
    int32_t height = run->relief->height;
    if (state->step == 0) {
        DrawCompactReliefRow(run->relief, state->next);
        state->done = ++state->next;
        state->finished = state->next == height ? 1 : 0;
        return 1;
    }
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

// A stage runs its steps side by side on one thread, each a row or more behind the one before,
// so the rows one step leaves are still in this processor's caches for the next. Its first step
// follows the last step of the stage before, on another worker. A step after a pass that
// changed nothing has nothing to do and stops.
void RunStage(ReliefRun* run, int64_t stage) {
    int64_t first = stage * run->stepsPerStage;
    int count = static_cast<int>(std::min<int64_t>(run->stepsPerStage, run->lastStep - first + 1));
    StepState steps[kMaxStepsPerStage];
    for (int j = 0; j < count; ++j) {
        StepState& state = steps[j];
        state.step = first + j;
        state.next = state.step == 0 ? 0 : 1;
        state.done = 0;
        state.finished = 0;
        StartCompactPass(&state.walk, run->relief, state.step);
    }
    Publish(run, stage, 0);
    int32_t published = 0;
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
                                         : run->relief->height;
            advanced |= AdvanceStep(run, &state, before);
        }
        int32_t done = steps[count - 1].done;
        if (done != published &&
            (done - published >= kRowsPerPublish || done == run->relief->height || !advanced)) {
            published = steps[count - 1].done;
            Publish(run, stage, published);
        }
        if (open == 0)
            break;
        if (advanced)
            spins = 0;
        else
            WaitAMoment(&spins);
    }
}

// Each worker takes the next stage in order until none is left. A stage waits only for the
// one before it, which was taken earlier by a worker that is running it, so any number of
// workers, one included, finishes every stage.
void RunStages(void* context) {
    auto* run = static_cast<ReliefRun*>(context);
    for (;;) {
        int64_t stage = run->nextStage.fetch_add(1);
        if (stage > run->lastStage || stage * run->stepsPerStage > run->stopAfter.load())
            break;
        RunStage(run, stage);
    }
    run->activeWorkers.fetch_sub(1, std::memory_order_release);
}
} // namespace

int32_t ReliefWorkersFor(int32_t width, int32_t height, int32_t blur) {
    int64_t steps = int64_t{std::max(blur, 0)} + 1;
    int32_t wanted = -1;
#if defined(ORBELUNE_PLATFORM_HOOKS)
    wanted = g_platformHooks.workersWanted;
#endif
    if (wanted >= 0)
        return std::min(wanted, kMaxWorkerCount);
    if (int64_t{width} * height < kParallelMinimumPixels)
        return 0;
    // Two steps a worker at least: a step costs less than the host's own work on a row, so one
    // worker keeps up with the rows for the drawing and a pass.
    int64_t beside = std::min<int64_t>(CountProcessors() - 1, kMaxWorkerCount);
    return static_cast<int32_t>(std::max<int64_t>(0, std::min(beside, (steps + 1) / 2)));
}

void StartReliefRun(ReliefRun* run, CompactRelief* relief, int32_t blur, int32_t workers) {
    run->relief = relief;
    run->lastStep = std::max(blur, 0);
    workers = std::min(workers, kMaxWorkerCount);
    // The steps spread evenly over the workers, within what one stage holds.
    int64_t steps = run->lastStep + 1;
    int64_t perWorker = (steps + std::max(workers, 1) - 1) / std::max(workers, 1);
    run->stepsPerStage = std::min<int64_t>(perWorker, kMaxStepsPerStage);
    run->lastStage = (steps + run->stepsPerStage - 1) / run->stepsPerStage - 1;
    workers = static_cast<int32_t>(std::min<int64_t>(workers, run->lastStage + 1));
    run->nextStage.store(0);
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

void WaitForReliefRow(ReliefRun* run, int32_t row) {
    if (run->workers == 0)
        return;
    int32_t spins = 0;
    for (;;) {
        if (HasFinishedRows(run, run->lastStage, row + 1))
            return;
        // After a pass that changed nothing the later passes stop early, so the map is final
        // once every worker has left.
        if (run->stopAfter.load() <= run->lastStep &&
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
