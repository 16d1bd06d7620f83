// The benchmark's system facts on POSIX systems: the core's own FilterProc, with its hooks
// counting the workers of a run, and the peak resident set.
#include "BenchmarkCases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Answers the benchmark's questions about the system from the linked-in core and the /proc files.
// The filter is called directly, and its worker count is read from the global platform hooks after
// a run. Where a fact cannot be read, a fallback value is returned.
FilterProcFunction LoadFilterProc() {
    return FilterProc;
}

FilterProcFunction LoadOtherFilterProc(const char* path) {
    std::fprintf(stderr, "%s: only the Windows build times another module\n", path);
    return nullptr;
}

namespace {
// Finds the line starting with field, colon included, and scales its kB figure to bytes: "VmHWM:
// 5120 kB" gives 5120 * 1024 = 5242880. Without such a line, or without the file, the result is
// -1.
int64_t StatusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length) * 1024;
    return -1;
}
} // namespace

int32_t CountThreadsOfRun(const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
                          const char* directory) {
    // The counter is reset so that it holds this run's workers alone; 3 started workers are
    // reported as 4 threads.
    g_platformHooks.workersStarted = 0;
    if (FilterProc(0, image, putRow, getRow, directory) != 1)
        return 0;
    return g_platformHooks.workersStarted + 1;
}

int64_t PeakResidentBytes() {
    return StatusField("VmHWM:");
}

std::string MakeBenchmarkFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orbelune-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        return "./";
    return pattern + "/";
}

void RemoveBenchmarkFolder(const std::string& directory) {
    std::error_code ignored;
    // "./" is the fallback of MakeBenchmarkFolder, and removing it would delete the working
    // directory's contents.
    if (directory != "./")
        std::filesystem::remove_all(directory, ignored);
}

std::string ProcessorName() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.compare(0, 10, "model name") == 0)
            return line.substr(line.find(':') + 2);
    return "unknown";
}
