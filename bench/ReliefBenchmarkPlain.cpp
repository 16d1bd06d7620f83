// Self-timed front-end for builds without Google Benchmark (the Windows build under Wine):
// the same cases and parts, each repeated with the pass-through timed beside it, medians
// reported as a table. An argument limits the run to the cases whose name contains it.
#include "BenchmarkCases.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    const BenchmarkPart parts[] = {BenchmarkPart::filterRun, BenchmarkPart::mapCreation,
                                   BenchmarkPart::smoothingPass, BenchmarkPart::blend,
                                   BenchmarkPart::mapBlock};
    std::printf("processor: %s\n", ProcessorName().c_str());
    std::printf("%-26s %-19s %10s %10s %7s\n", "case", "part", "part ms", "pass ms", "ratio");
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
        if (std::strstr(benchmarkCase.name, only) == nullptr)
            continue;
        BenchmarkBench bench(benchmarkCase);
        // Memory first, before repeated runs leave freed blocks for the next run to reuse.
        int64_t memory = bench.MeasureRunMemory();
        for (BenchmarkPart part : parts) {
            bench.TimePassThrough();
            bench.TimePart(part);
            std::vector<double> passThrough, partTimes;
            double total = 0;
            while (partTimes.size() < 7 || (total < 1.0 && partTimes.size() < 100)) {
                passThrough.push_back(bench.TimePassThrough());
                partTimes.push_back(bench.TimePart(part));
                total += passThrough.back() + partTimes.back();
            }
            double pass = MedianOf(passThrough), time = MedianOf(partTimes);
            std::printf("%-26s %-19s %10.3f %10.3f %7.2f\n", benchmarkCase.name,
                        BenchmarkPartName(part), time * 1e3, pass * 1e3, time / pass);
        }
        std::printf("%-26s %-19s %10.3f MB (map + row buffer + scratch: %.3f MB)\n",
                    benchmarkCase.name, "peak memory", double(bench.MeasureRunMemory()) / (1 << 20),
                    double(ExpectedRunMemory(benchmarkCase.width, benchmarkCase.height)) /
                        (1 << 20));
        std::fflush(stdout);
    }
    return 0;
}
