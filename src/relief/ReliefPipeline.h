// The compact relief's steps (drawing, then smoothing pass 1, 2, ...) run as a wavefront on
// workers beside the calling thread, which meanwhile hands rows to the host as soon as they are
// final. Without workers every stage runs on the calling thread first, with the same bytes.
#pragma once

#include "platform/WorkerPool.h"
#include "relief/CompactRelief.h"

#include <atomic>
#include <cstdint>

// A stage reuses the progress slot of the stage this many before it, which has finished and
// whose successor no longer reads it once as many stages have started (stages finish in order).
constexpr int32_t kReliefProgressSlots = kMaxWorkerCount + 2;

// The most passes one stage runs side by side.
constexpr int64_t kMaxStepsPerStage = 8;

// The workers a large run takes at least, for its drawing.
constexpr int64_t kDrawingWorkers = 4;

// One run of the stages; lives on the calling thread's stack from StartReliefRun to
// FinishReliefRun. The workers take the stages in order, the ones left over draw bands of rows;
// stage s runs passes 1 + s x stepsPerStage on to the next stage's first (step p is pass p), and
// draws the bands no one has taken whenever it waits. The calling thread draws bands too while
// it waits for a row, and once none is left, runs any stage no worker has taken yet.
struct ReliefRun {
    CompactRelief* relief;
    int64_t lastStep; // max(blur, 0): the last pass
    int64_t stepsPerStage;
    int64_t lastStage; // -1 when there is no pass
    std::atomic<int32_t> nextBand;
    std::atomic<int64_t> nextStage;
    // What the calling thread knows, on a cache line of its own: the workers write the lines
    // around it.
    char beforeHost[64];
    int32_t hostDrawnRows; // the drawn rows the calling thread knows of
    int32_t hostFinalRows; // the final rows it knows of
    char afterHost[64];
    // Per slot: the stage in the high 32 bits, in the low 32 bits how many rows from the top
    // that stage has made final (published with release, read with acquire).
    std::atomic<uint64_t> progress[kReliefProgressSlots];
    // The first pass that changed nothing (every later pass changes nothing either), or more
    // than lastStep while there is none.
    std::atomic<int64_t> stopAfter;
    std::atomic<int32_t> activeWorkers;
    int32_t workers; // how many started; 0 when the calling thread did all the work
    WorkerGroup group;
};

// How many workers a run of this size asks for: none for small images, where starting them
// costs more than they save; otherwise a few for the drawing, or one per two passes, within the
// processors beside this one.
int32_t ReliefWorkersFor(int32_t width, int32_t height, int32_t blur);

// Starts the stages for `blur` passes over a laid-out compact relief on `workers` workers. With
// none (asked for or had) they all run here before it returns.
void StartReliefRun(ReliefRun* run, CompactRelief* relief, int32_t blur, int32_t workers);

// Returns once row `row` of the map is final: no stage writes it any more.
void WaitForReliefRow(ReliefRun* run, int32_t row);

// Asks the processor to fetch row `row` of the map ahead of its use if the row is already
// final; a hint that changes nothing.
void PrefetchFinalReliefRow(ReliefRun* run, int32_t row);

// Returns once every worker has finished; the map is final.
void FinishReliefRun(ReliefRun* run);
