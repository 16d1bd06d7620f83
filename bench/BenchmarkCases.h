// The benchmark's cases and measurements, shared by the Google Benchmark front-end (native)
// and the self-timed one (the Windows build under Wine): an in-memory host whose row functions
// only copy, the pass-through yardstick, and the timed parts of a filter run.
#pragma once

#include "entry/FilterProc.h"
#include "settings/ReliefSettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct BenchmarkCase {
    const char* name;
    int32_t width;
    int32_t height;
    ReliefSettings settings;
};

// 1, 3 and 12 megapixels with the defaults, and at 12 megapixels blur 10 with radius 100 and
// tone 0.
const std::vector<BenchmarkCase>& BenchmarkCases();

// The parts of a run that are timed against the pass-through. The map block alone is the floor
// under any map creation: obtaining a map-sized block, writing each byte once, releasing it.
enum class BenchmarkPart { filterRun, mapCreation, smoothingPass, blend, mapBlock };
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
    // The most bytes of memory blocks one filter run holds at a time (the core's own run,
    // counted by the platform layer's block accounting).
    int64_t MeasureRunMemory();

    BenchmarkCase benchmarkCase;
    std::string directory;
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;
    std::vector<uint8_t> rowBuffer;
};

// Memory a run should need at its peak: the map, the row buffer and the scratch block.
int64_t ExpectedRunMemory(int32_t width, int32_t height);

double MedianOf(std::vector<double> values);

// The filter run as the benchmark calls it: the DLL's export on Windows, the core's natively.
FilterProcFunction LoadFilterProc();

// A fresh temporary folder ending in a separator, and its removal.
std::string MakeBenchmarkFolder();
void RemoveBenchmarkFolder(const std::string& directory);

// The machine's processor model, for the results table.
std::string ProcessorName();
