// Google Benchmark front-end: every part of every case, each iteration timing the pass-through
// and then the part, so that the reported ratio compares the two side by side.
#include "BenchmarkCases.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
void MeasurePart(benchmark::State& state, const BenchmarkCase* benchmarkCase, BenchmarkPart part) {
    BenchmarkBench bench(*benchmarkCase);
    // Memory first, before repeated runs leave freed blocks for the next run to reuse.
    int64_t memory = part == BenchmarkPart::filterRun ? bench.MeasureRunMemory() : 0;
    bench.TimePassThrough();
    bench.TimePart(part);
    std::vector<double> passThrough, partTimes;
    for (auto _ : state) {
        passThrough.push_back(bench.TimePassThrough());
        partTimes.push_back(bench.TimePart(part));
        state.SetIterationTime(partTimes.back());
    }
    double pass = MedianOf(passThrough);
    double time = MedianOf(partTimes);
    state.counters["pass_ms"] = pass * 1e3;
    state.counters["part_ms"] = time * 1e3;
    state.counters["ratio"] = pass > 0 ? time / pass : 0;
    if (part == BenchmarkPart::filterRun) {
        state.counters["peak_MB"] = double(memory) / (1 << 20);
        state.counters["expected_MB"] =
            double(ExpectedRunMemory(benchmarkCase->width, benchmarkCase->height)) / (1 << 20);
    }
}
} // namespace

int main(int argc, char** argv) {
    const BenchmarkPart parts[] = {BenchmarkPart::filterRun, BenchmarkPart::mapCreation,
                                   BenchmarkPart::smoothingPass, BenchmarkPart::blend,
                                   BenchmarkPart::mapBlock};
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
        for (BenchmarkPart part : parts) {
            std::string name = std::string(benchmarkCase.name) + " / " + BenchmarkPartName(part);
            benchmark::RegisterBenchmark(name.c_str(), MeasurePart, &benchmarkCase, part)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("processor", ProcessorName());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
