// Google Benchmark front-end: every case's filter run and relief alone, each iteration timing
// the pass-through and then the part, so that the reported ratio compares the two side by side.
#include "BenchmarkCases.h"

#include <benchmark/benchmark.h>

namespace {
void MeasurePart(benchmark::State& state, const BenchmarkCase* benchmarkCase, BenchmarkPart part) {
    BenchmarkBench bench(*benchmarkCase);
    int32_t threads = part == BenchmarkPart::filterRun ? bench.CountRunThreads() : 1;
    bench.TimePassThrough();
    bench.TimePart(part);
    std::vector<double> passThrough, partTimes, ratios;
    for (auto _ : state) {
        passThrough.push_back(bench.TimePassThrough());
        partTimes.push_back(bench.TimePart(part));
        ratios.push_back(partTimes.back() / passThrough.back());
        state.SetIterationTime(partTimes.back());
    }
    state.counters["pass_ms"] = MedianOf(passThrough) * 1e3;
    state.counters["part_ms"] = MedianOf(partTimes) * 1e3;
    // The median of the ratios of each pair, as the pair shares the machine's load.
    state.counters["ratio"] = MedianOf(ratios);
    state.counters["threads"] = threads;
}
} // namespace

int main(int argc, char** argv) {
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
        for (BenchmarkPart part : {BenchmarkPart::filterRun, BenchmarkPart::reliefAlone}) {
            std::string name = std::string(benchmarkCase.name) + " / " + BenchmarkPartName(part);
            benchmark::RegisterBenchmark(name.c_str(), MeasurePart, &benchmarkCase, part)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("processor", ProcessorName());
    benchmark::AddCustomContext("processors", std::to_string(CountProcessors()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
