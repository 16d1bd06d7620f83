// Self-timed front-end for builds without Google Benchmark (the Windows build under Wine, where
// only the real TUVANEL.dll is timed): each case's filter run repeated with the pass-through
// timed beside it, medians reported as a table beside each case's target, with the threads a run
// uses and the time the heap takes for the map's block alone.
//   orbelune_benchmark_plain [CASE]        every case whose name contains CASE
//   orbelune_benchmark_plain --memory CASE  the peak resident memory one run of CASE adds; run
//                                           once per process, as the peak never falls
//   orbelune_benchmark_plain --against DLL [CASE]  (Windows) this build and another module in
//                                           turn, each run beside its own pass-through
#include "BenchmarkCases.h"
#include "relief/WorkBitmapSize.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
const BenchmarkCase* FindCase(const char* name) {
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases())
        if (std::strcmp(benchmarkCase.name, name) == 0)
            return &benchmarkCase;
    return nullptr;
}

int ReportResidentGrowth(const char* name) {
    const BenchmarkCase* benchmarkCase = FindCase(name);
    if (benchmarkCase == nullptr) {
        std::fprintf(stderr, "no case named \"%s\"\n", name);
        return 1;
    }
    BenchmarkBench bench(*benchmarkCase);
    std::printf("%-26s resident memory added: %.1f MB\n", name, bench.MeasureResidentGrowth());
    return 0;
}

// The map's block obtained and released alone, as this process's heap serves it now: under
// Wine a block under about 1 MB is cleared page by page in memory committed afresh, which can
// be most of a small run.
double TimeMapBlock(const BenchmarkCase& benchmarkCase) {
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        auto start = std::chrono::steady_clock::now();
        ReleaseGlobalBlock(
            ObtainGlobalBlock(WorkBitmapBlockSize(benchmarkCase.width, benchmarkCase.height)));
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return MedianOf(times);
}

// Pass-through, this build's run, pass-through, the other module's run, and so on, so that both
// share the machine's load; the medians of each one's ratios side by side.
int CompareWithOther(const char* path, const char* only) {
    FilterProcFunction other = LoadOtherFilterProc(path);
    if (other == nullptr)
        return 1;
    FilterProcFunction own = LoadFilterProc();
    std::printf("processor: %s, %d processors\n", ProcessorName().c_str(), CountProcessors());
    std::printf("%-26s %10s %10s %10s %10s %10s  (other: %s)\n", "case", "own ms", "own ratio",
                "other ms", "other ratio", "pass ms", path);
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
        if (std::strstr(benchmarkCase.name, only) == nullptr)
            continue;
        BenchmarkBench bench(benchmarkCase);
        bench.TimeFilterCall(own);
        bench.TimeFilterCall(other);
        std::vector<double> passThrough, ownTimes, otherTimes, ownRatios, otherRatios;
        double total = 0;
        while (ownTimes.size() < 15 || (total < 4.0 && ownTimes.size() < 200)) {
            passThrough.push_back(bench.TimePassThrough());
            ownTimes.push_back(bench.TimeFilterCall(own));
            ownRatios.push_back(ownTimes.back() / passThrough.back());
            passThrough.push_back(bench.TimePassThrough());
            otherTimes.push_back(bench.TimeFilterCall(other));
            otherRatios.push_back(otherTimes.back() / passThrough.back());
            total += passThrough[passThrough.size() - 2] + passThrough.back() + ownTimes.back() +
                     otherTimes.back();
        }
        std::printf("%-26s %10.3f %10.2f %10.3f %10.2f %10.3f\n", benchmarkCase.name,
                    MedianOf(ownTimes) * 1e3, MedianOf(ownRatios), MedianOf(otherTimes) * 1e3,
                    MedianOf(otherRatios), MedianOf(passThrough) * 1e3);
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
        return ReportResidentGrowth(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--against") == 0)
        return CompareWithOther(argv[2], argc > 3 ? argv[3] : "");
    const char* only = argc > 1 ? argv[1] : "";
    std::printf("processor: %s, %d processors\n", ProcessorName().c_str(), CountProcessors());
    std::printf("%-26s %-11s %10s %10s %7s %8s %8s  %-4s %s\n", "case", "part", "part ms",
                "pass ms", "ratio", "target", "threads", "met", "map block ms");
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
        if (std::strstr(benchmarkCase.name, only) == nullptr)
            continue;
        BenchmarkBench bench(benchmarkCase);
        int32_t threads = bench.CountRunThreads();
        bench.TimePassThrough();
        bench.TimePart(BenchmarkPart::filterRun);
        std::vector<double> passThrough, partTimes;
        double total = 0;
        while (partTimes.size() < 15 || (total < 2.0 && partTimes.size() < 200)) {
            passThrough.push_back(bench.TimePassThrough());
            partTimes.push_back(bench.TimePart(BenchmarkPart::filterRun));
            total += passThrough.back() + partTimes.back();
        }
        // The median of the ratios of each pair, as the pair shares the machine's load.
        std::vector<double> ratios;
        for (size_t i = 0; i < partTimes.size(); ++i)
            ratios.push_back(partTimes[i] / passThrough[i]);
        double ratio = MedianOf(ratios);
        std::printf("%-26s %-11s %10.3f %10.3f %7.2f %8.2f %8d  %-4s %.3f\n", benchmarkCase.name,
                    "filter run", MedianOf(partTimes) * 1e3, MedianOf(passThrough) * 1e3, ratio,
                    benchmarkCase.targetRatio, threads,
                    ratio <= benchmarkCase.targetRatio ? "yes" : "no",
                    TimeMapBlock(benchmarkCase) * 1e3);
        std::fflush(stdout);
    }
    return 0;
}
