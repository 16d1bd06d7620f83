// The benchmark's system facts on POSIX systems: the core's own FilterProc, /proc memory figures.
#include "BenchmarkCases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

FilterProcFunction LoadFilterProc() {
    return FilterProc;
}

namespace {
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

int64_t CurrentResidentBytes() {
    return StatusField("VmRSS:");
}

void ResetPeakResidentBytes() {
    // Freed heap memory goes back to the system first, so that a run's blocks show as growth.
    malloc_trim(0);
    // Linux resets the peak resident size (VmHWM) to the current one on "5".
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

int64_t PeakResidentBytes() {
    return StatusField("VmHWM:");
}

std::string MakeBenchmarkFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orbelune-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return "./";
    return pattern + "/";
}

void RemoveBenchmarkFolder(const std::string& directory) {
    std::error_code ignored;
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
