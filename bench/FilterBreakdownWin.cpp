// Where a filter run's time goes under Wine, each part timed beside the pass-through in the same
// process: the settings file alone (a call with no image reads it and returns), the run on the
// calling thread alone and on 1 ... 4 workers (through TUVANEL_hooked.dll), the blocks obtained
// and released untouched (the map's alone, with and without the zero fill the run asks for),
// and the system pool's start and wait for empty work items.
//   orbelune_filter_breakdown [CASE]
//   orbelune_filter_breakdown none --idle   whether the pool keeps its threads over a pause, and
//                                           what a 640 x 480 run costs after one
#include "BenchmarkCases.h"
#include "entry/FilterLimits.h"
#include "relief/CompactRelief.h"
#include "relief/ReliefDrawing.h"
#include "relief/ReliefPipeline.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include <windows.h>

#include <tlhelp32.h>

namespace {
using HooksFunction = PlatformHooks* (*)();

double Seconds(const std::function<void()>& part) {
    auto start = std::chrono::steady_clock::now();
    part();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

VOID CALLBACK EmptyItem(PTP_CALLBACK_INSTANCE instance, PVOID, PTP_WORK) {
    CallbackMayRunLong(instance);
}

// Each item waits until all have begun: the time until the last pool thread is running.
LONG volatile g_begun = 0;
LONG volatile g_expected = 0;
VOID CALLBACK GatheringItem(PTP_CALLBACK_INSTANCE instance, PVOID, PTP_WORK) {
    CallbackMayRunLong(instance);
    InterlockedIncrement(&g_begun);
    while (g_begun < g_expected)
        YieldProcessor();
}

void RunPoolItems(PTP_WORK_CALLBACK callback, int count) {
    g_begun = 0;
    g_expected = count;
    PTP_WORK item = CreateThreadpoolWork(callback, nullptr, nullptr);
    for (int i = 0; i < count; ++i)
        SubmitThreadpoolWork(item);
    WaitForThreadpoolWorkCallbacks(item, FALSE);
    CloseThreadpoolWork(item);
}

// The threads this process has now.
int CountOwnThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

void ObtainAndRelease(int64_t size, UINT flags = GMEM_MOVEABLE | GMEM_ZEROINIT) {
    HGLOBAL handle = GlobalAlloc(flags, static_cast<SIZE_T>(size));
    void* address = GlobalLock(handle);
    GlobalUnlock(GlobalHandle(address));
    GlobalFree(handle);
}

void Report(BenchmarkBench& bench, const char* name, const std::function<void()>& part) {
    part();
    std::vector<double> pass, times, ratios;
    while (times.size() < 31) {
        pass.push_back(bench.TimePassThrough());
        times.push_back(Seconds(part));
        ratios.push_back(times.back() / pass.back());
    }
    std::printf("  %-34s %9.1f us %7.2f x pass\n", name, MedianOf(times) * 1e6, MedianOf(ratios));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    HMODULE hooked = LoadLibraryA("TUVANEL_hooked.dll");
    auto hooksOf = hooked ? reinterpret_cast<HooksFunction>(
                                reinterpret_cast<void*>(GetProcAddress(hooked, "FilterTestHooks")))
                          : nullptr;
    auto hookedFilter = hooked ? reinterpret_cast<FilterProcFunction>(
                                     reinterpret_cast<void*>(GetProcAddress(hooked, "FilterProc")))
                               : nullptr;
    if (hooksOf == nullptr || hookedFilter == nullptr) {
        std::fprintf(stderr, "TUVANEL_hooked.dll not found beside the program\n");
        return 1;
    }
    PlatformHooks* hooks = hooksOf();
    FilterProcFunction filter = LoadFilterProc();
    if (argc > 2 && std::strcmp(argv[2], "--idle") == 0) {
        // Does the pool keep its threads over a pause between calls?
        for (int pause : {0, 100, 300, 1000, 3000, 6000}) {
            for (int i = 0; i < 3; ++i) {
                RunPoolItems(GatheringItem, 4);
                int before = CountOwnThreads();
                Sleep(static_cast<DWORD>(pause));
                int after = CountOwnThreads();
                double first = Seconds([] { RunPoolItems(GatheringItem, 4); });
                std::printf("4 pool items, all begun, after %5d ms idle: %8.1f us; threads %d "
                            "before the pause, %d after it\n",
                            pause, first * 1e6, before, after);
            }
        }
        // And a filter run after such a pause, the pass-through timed just before it.
        for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
            if (std::strcmp(benchmarkCase.name, "640 x 480 defaults") != 0)
                continue;
            BenchmarkBench bench(benchmarkCase);
            for (int pause : {100, 1000, 6000}) {
                for (int i = 0; i < 3; ++i) {
                    bench.TimeFilterCall(filter);
                    Sleep(static_cast<DWORD>(pause));
                    double pass = bench.TimePassThrough();
                    double run = bench.TimeFilterCall(filter);
                    std::printf("%s run after %5d ms idle: %8.1f us, %6.2f x pass\n",
                                benchmarkCase.name, pause, run * 1e6, run / pass);
                }
            }
        }
        return 0;
    }
    std::printf("processor: %s, %d processors\n", ProcessorName().c_str(), CountProcessors());
    for (const BenchmarkCase& benchmarkCase : BenchmarkCases()) {
        if (std::strstr(benchmarkCase.name, only) == nullptr)
            continue;
        BenchmarkBench bench(benchmarkCase);
        int32_t width = benchmarkCase.width, height = benchmarkCase.height;
        bench.TimePassThrough();
        std::printf("%s: pass-through %.1f us\n", benchmarkCase.name,
                    bench.TimePassThrough() * 1e6);
        Report(bench, "TUVANEL.dll run", [&] { bench.TimeFilterCall(filter); });
        Report(bench, "settings file alone",
               [&] { filter(0, nullptr, nullptr, nullptr, bench.directory.c_str()); });
        Report(bench, "blocks obtained and released", [&] {
            ObtainAndRelease(RowBufferSize(width));
            ObtainAndRelease(WorkBitmapBlockSize(width, height));
            ObtainAndRelease(ScratchBlockSize(width));
        });
        // Below about 1 MB the heap serves a block from memory it commits afresh and clears page
        // by page; from there on the block is pages of its own, already zero.
        Report(bench, "map's block alone",
               [&] { ObtainAndRelease(WorkBitmapBlockSize(width, height)); });
        Report(bench, "map's block, no zero fill asked",
               [&] { ObtainAndRelease(WorkBitmapBlockSize(width, height), GMEM_MOVEABLE); });
        const ReliefSettings& settings = benchmarkCase.settings;
        for (int steps = 0; steps < 3; ++steps) {
            const char* names[] = {"map block laid out", "map laid out and drawn",
                                   "map drawn and smoothed"};
            Report(bench, names[steps], [&] {
                void* block = ObtainGlobalBlock(WorkBitmapBlockSize(width, height));
                CompactRelief relief;
                LayOutCompactRelief(&relief, block, width, height, settings.radius, settings.degree,
                                    settings.blur);
                if (steps == 1)
                    for (int32_t r = 0; r < height; ++r)
                        DrawCompactReliefRow(&relief, r);
                if (steps == 2) {
                    ReliefRun run;
                    StartReliefRun(&run, &relief, settings.blur, 0);
                    FinishReliefRun(&run);
                }
                ReleaseGlobalBlock(block);
            });
        }
        for (int count : {1, 4})
            Report(bench, (std::to_string(count) + " empty pool items").c_str(),
                   [&] { RunPoolItems(EmptyItem, count); });
        for (int count : {1, 2, 4})
            Report(bench, (std::to_string(count) + " pool items, all begun").c_str(),
                   [&] { RunPoolItems(GatheringItem, count); });
        for (int workers : {-1, 0, 1, 2, 3, 4, 6}) {
            hooks->workersWanted = workers;
            std::string name = workers < 0 ? std::string("hooked run, own choice")
                                           : "hooked run, " + std::to_string(workers) + " workers";
            Report(bench, name.c_str(), [&] { bench.TimeFilterCall(hookedFilter); });
        }
        hooks->workersWanted = -1;
        Report(bench, "TUVANEL.dll run", [&] { bench.TimeFilterCall(filter); });
    }
    return 0;
}
