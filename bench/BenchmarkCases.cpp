// The benchmark's cases, host and timed parts.
#include "BenchmarkCases.h"

#include "entry/FilterLimits.h"
#include "platform/Platform.h"
#include "relief/CompactRelief.h"
#include "relief/ReliefPipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
// Plays the filter's host in memory and times filter runs against a bare copy of every row. A
// bench fills a pseudo-random source image and a settings file, and its methods hand the filter
// two row functions that copy between that image, a buffer and the output. Those functions carry
// no context argument, so they find their bench through this pointer; each method that leads to a
// row call sets it first. Benches may therefore coexist, but not measure at the same time.
BenchmarkBench* g_activeBench = nullptr;

// Pixels are 3 bytes and rows are packed without padding; last is inclusive. At width 640, row 2,
// columns 0 to 639 start at byte (2 * 640 + 0) * 3 = 3840 and take 1920 bytes.
int32_t CopyRowOut(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    BenchmarkBench& bench = *g_activeBench;
    std::memcpy(buffer, bench.source.data() + (size_t(row) * bench.benchmarkCase.width + first) * 3,
                size_t(last - first + 1) * 3);
    return 1;
}

int32_t CopyRowIn(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    BenchmarkBench& bench = *g_activeBench;
    std::memcpy(bench.output.data() + (size_t(row) * bench.benchmarkCase.width + first) * 3, buffer,
                size_t(last - first + 1) * 3);
    return 1;
}

RowProc g_getRow = CopyRowOut;
RowProc g_putRow = CopyRowIn;

// The host's locations are read at every call, as the filter run reads them, so neither side
// gets the row functions inlined.
RowProc ReadLocation(RowProc* location) {
    return *static_cast<RowProc volatile*>(location);
}

// The filter, loaded once.
FilterProcFunction LoadedFilterProc() {
    // The load happens on the first call and later calls reuse its result. TimePart evaluates this
    // as an argument, before TimeFilterCall starts its clock, so loading is never counted as run
    // time.
    static FilterProcFunction filter = LoadFilterProc();
    return filter;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WriteSettingsFile(const std::string& directory, const ReliefSettings& settings) {
    std::string path = directory + kSettingsFileName;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    uint8_t bytes[kSettingsFileSize];
    EncodeSettingsRecord(settings, bytes);
    std::fwrite(bytes, sizeof bytes, 1, file);
    std::fclose(file);
}
} // namespace

const std::vector<BenchmarkCase>& BenchmarkCases() {
    // Built once and kept until the program ends, so front-ends may hold pointers to single cases.
    static const std::vector<BenchmarkCase> cases = {
        {"640 x 480 defaults", 640, 480, kDefaultSettings, 5.0},
        {"1 MP defaults", 1152, 864, kDefaultSettings, 2.5},
        {"3 MP defaults", 2048, 1536, kDefaultSettings, 1.96},
        {"12 MP defaults", 4000, 3000, kDefaultSettings, 1.25},
        {"12 MP blur 10 radius 100", 4000, 3000, {100, 12, 80, 10, 60}, 2.0},
        {"12 MP tone 0", 4000, 3000, {36, 12, 0, 1, 60}, 1.25},
    };
    return cases;
}

const char* BenchmarkPartName(BenchmarkPart part) {
    switch (part) {
    case BenchmarkPart::filterRun:
        return "filter run";
    case BenchmarkPart::reliefAlone:
        return "relief alone";
    }
    return "";
}

BenchmarkBench::BenchmarkBench(const BenchmarkCase& c) : benchmarkCase(c) {
    directory = MakeBenchmarkFolder();
    WriteSettingsFile(directory, c.settings);
    // Widened before multiplying, so the product is formed in size_t; 4000 x 3000 gives 36,000,000
    // bytes.
    size_t bytes = size_t(c.width) * c.height * 3;
    source.resize(bytes);
    output.assign(bytes, 0);
    // A fixed seed gives every run of a case the same pixels, which keeps timings comparable.
    uint32_t state = 12345;
    for (uint8_t& byte : source) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator that wraps at 32 bits repeat
        // quickly: the lowest one merely alternates.
        byte = static_cast<uint8_t>(state >> 24);
    }
    rowBuffer.assign(size_t(RowBufferSize(c.width)), 0);
    g_activeBench = this;
}

BenchmarkBench::~BenchmarkBench() {
    RemoveBenchmarkFolder(directory);
    // Cleared only when it still points here, so destroying an older bench leaves a newer one
    // active.
    if (g_activeBench == this)
        g_activeBench = nullptr;
}

double BenchmarkBench::TimePassThrough() {
    g_activeBench = this;
    int32_t width = benchmarkCase.width;
    uint8_t* buffer = rowBuffer.data();
    auto start = std::chrono::steady_clock::now();
    for (int32_t row = 0; row < benchmarkCase.height; ++row) {
        ReadLocation (&g_getRow)(row, 0, width - 1, buffer, -1);
        ReadLocation (&g_putRow)(row, 0, width - 1, buffer, -1);
    }
    return SecondsSince(start);
}

double BenchmarkBench::TimePart(BenchmarkPart part) {
    g_activeBench = this;
    int32_t width = benchmarkCase.width, height = benchmarkCase.height;
    const ReliefSettings& settings = benchmarkCase.settings;
    switch (part) {
    case BenchmarkPart::filterRun:
        return TimeFilterCall(LoadedFilterProc());
    case BenchmarkPart::reliefAlone: {
        // The compact relief drawn and smoothed on this thread only, in a block of the map's
        // size obtained and released as a run does: the work the workers take off the run.
        auto start = std::chrono::steady_clock::now();
        void* block = ObtainGlobalBlock(WorkBitmapBlockSize(width, height));
        // The clock is already running here, but a block that could not be had, or an empty image,
        // reports 0 instead of a time.
        if (block == nullptr || width < 1 || height < 1) {
            ReleaseGlobalBlock(block);
            return 0;
        }
        CompactRelief relief;
        LayOutCompactRelief(&relief, block, width, height, settings.radius, settings.degree,
                            settings.blur);
        ReliefRun run;
        StartReliefRun(&run, &relief, settings.blur, 0);
        // The relief is laid out inside the block, so the run must be finished before the block is
        // released.
        FinishReliefRun(&run);
        ReleaseGlobalBlock(block);
        return SecondsSince(start);
    }
    }
    return 0;
}

double BenchmarkBench::TimeFilterCall(FilterProcFunction filter) {
    g_activeBench = this;
    FilterImageInfo info{benchmarkCase.width, benchmarkCase.height};
    auto start = std::chrono::steady_clock::now();
    // The filter gets the addresses of the two row function variables, put before get, and reads
    // its settings from the bench's folder.
    filter(0, &info, &g_putRow, &g_getRow, directory.c_str());
    return SecondsSince(start);
}

int32_t BenchmarkBench::CountRunThreads() {
    g_activeBench = this;
    FilterImageInfo info{benchmarkCase.width, benchmarkCase.height};
    return CountThreadsOfRun(&info, &g_putRow, &g_getRow, directory.c_str());
}

double BenchmarkBench::MeasureResidentGrowth() {
    g_activeBench = this;
    // The module's own pages are not the run's.
    LoadedFilterProc();
    // Brings the host's own image and buffer into the peak before it is first read, so that the
    // difference holds what the run adds.
    for (int i = 0; i < 3; ++i)
        TimePassThrough();
    int64_t before = PeakResidentBytes();
    TimePart(BenchmarkPart::filterRun);
    int64_t after = PeakResidentBytes();
    // Bytes to units of 2^20. A run that stays below the earlier peak gives 0, and so does an
    // unknown peak, as both readings are then -1.
    return double(after - before) / (1 << 20);
}

// Sorts its own copy, so callers keep their samples in measured order and can still pair them by
// index. {5, 1, 3} gives 3; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5; no values give 0.
double MedianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}
