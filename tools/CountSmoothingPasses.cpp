// Counts how many smoothing passes the relief map of a given size takes before a pass changes
// nothing, which is where any larger blur stops. Not a test: a measuring tool for the notes.
//   orbelune_count_smoothing_passes [WIDTH HEIGHT RADIUS DEGREE]...
#include "platform/Platform.h"
#include "relief/CompactRelief.h"
#include "relief/ReliefPipeline.h"
#include "relief/WorkBitmapSize.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
struct Measurement {
    int32_t width;
    int32_t height;
    int32_t radius;
    int32_t degree;
};

// Returns the number of passes that changed the map; the pass after them changed nothing.
// The run of a damaged file's largest blur on this thread alone, which stops after that pass.
int64_t CountPasses(const Measurement& m, double* seconds) {
    void* block = ObtainGlobalBlock(WorkBitmapBlockSize(m.width, m.height));
    if (block == nullptr)
        return -1;
    auto start = std::chrono::steady_clock::now();
    CompactRelief relief;
    LayOutCompactRelief(&relief, block, m.width, m.height, m.radius, m.degree, INT32_MAX);
    ReliefRun run;
    StartReliefRun(&run, &relief, INT32_MAX, 0);
    FinishReliefRun(&run);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseGlobalBlock(block);
    return run.stopAfter.load() - 1;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<Measurement> measurements;
    for (int i = 1; i + 3 < argc; i += 4)
        measurements.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                                std::atoi(argv[i + 3])});
    if (measurements.empty()) {
        const int32_t sizes[][2] = {
            {100, 100}, {640, 480}, {1024, 768}, {1920, 1080}, {4000, 3000}};
        const int32_t radii[] = {36, 1, 100, 1000000};
        for (const auto& size : sizes)
            for (int32_t radius : radii)
                measurements.push_back({size[0], size[1], radius, 60});
    }
    std::printf("%-11s %8s %7s %10s %9s\n", "size", "radius", "degree", "passes", "seconds");
    for (const Measurement& m : measurements) {
        double seconds = 0;
        int64_t passes = CountPasses(m, &seconds);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", m.width, m.height);
        std::printf("%-11s %8d %7d %10lld %9.2f\n", size, m.radius, m.degree,
                    static_cast<long long>(passes), seconds);
        std::fflush(stdout);
    }
    return 0;
}
