// The benchmark's cases and measurements, shared by the Google Benchmark front-end (native)
// and the self-timed one (the Windows build under Wine): an in-memory host whose row functions
// only copy, the pass-through yardstick, and the timed parts of a filter run.
#pragma once

#include "entry/FilterProc.h"
#include "platform/Platform.h"
#include "platform/WorkerPool.h"
#include "settings/ReliefSettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct BenchmarkCase {
    const char* name;
    int32_t width;
    int32_t height;
    ReliefSettings settings;
    double targetRatio; // the most the filter run under Wine may take, in pass-throughs
};

// 640 x 480, 1, 3 and 12 megapixels with the defaults, and at 12 megapixels blur 10 with radius
// 100 and tone 0.
const std::vector<BenchmarkCase>& BenchmarkCases();

// What is timed against the pass-through: the whole filter run (under Wine through the real
// TUVANEL.dll), and natively the relief alone (drawn and smoothed on the calling thread only, in
// a block obtained and released as a run does), the work the workers take off the run.
enum class BenchmarkPart { filterRun, reliefAlone };
const char* BenchmarkPartName(BenchmarkPart part);

// Holds one case's host image and settings folder for as long as it is measured.
struct BenchmarkBench {
    explicit BenchmarkBench(const BenchmarkCase& benchmarkCase);
    ~BenchmarkBench();
    BenchmarkBench(const BenchmarkBench&) = delete;
    BenchmarkBench& operator=(const BenchmarkBench&) = delete;

    // Seconds for the host callbacks alone: get(r) then put(r) for every row.
    double TimePassThrough();
    // Seconds for one part; anything the part needs beforehand is prepared outside the timing.
    double TimePart(BenchmarkPart part);
    // Seconds for one call of `filter` (any module's FilterProc) on this case's image.
    double TimeFilterCall(FilterProcFunction filter);
    // The threads one filter run uses: its workers, and the calling thread.
    int32_t CountRunThreads();
    // Megabytes by which one filter run raises the process's peak resident memory above the
    // pass-through's. Meaningful once per process, before any other run: the peak never falls.
    double MeasureResidentGrowth();

    BenchmarkCase benchmarkCase;
    std::string directory;
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;
    std::vector<uint8_t> rowBuffer;
};

double MedianOf(std::vector<double> values);

// The filter run as the benchmark calls it: the DLL's export on Windows, the core's natively.
FilterProcFunction LoadFilterProc();

// FilterProc of another build of the plug-in, for timing two builds in turn: on Windows any
// module by its path (say a TUVANEL.dll of an earlier commit); null, with a message, elsewhere or
// when it cannot be loaded.
FilterProcFunction LoadOtherFilterProc(const char* path);

// One run through the build with the platform hooks (TUVANEL_hooked.dll on Windows, the hooked
// core natively), returning its workers plus the calling thread; 0 when it cannot be had.
int32_t CountThreadsOfRun(const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
                          const char* directory);

// The process's peak resident memory so far, in bytes (-1 when unknown).
int64_t PeakResidentBytes();

// A fresh temporary folder ending in a separator, and its removal.
std::string MakeBenchmarkFolder();
void RemoveBenchmarkFolder(const std::string& directory);

// The machine's processor model, for the results table.
std::string ProcessorName();
