// The benchmark's system facts on Windows: FilterProc from the real TUVANEL.dll, the threads of a
// run from the test-only TUVANEL_hooked.dll (the same sources with the platform hooks), and the
// peak working set.
#include "BenchmarkCases.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <windows.h>

#include <psapi.h>

// Gets the filter and the system's facts through the Windows API. The timed filter comes from one
// DLL and the thread count from a second, hooked one, which is loaded and let go around each
// count. A missing main DLL ends the program, whereas a missing other or hooked module is reported
// to the caller as null or 0.
FilterProcFunction LoadFilterProc() {
    HMODULE module = LoadLibraryA("TUVANEL.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "TUVANEL.dll not found beside the benchmark\n");
        std::exit(1);
    }
    auto filter = reinterpret_cast<FilterProcFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "FilterProc")));
    if (filter == nullptr) {
        std::fprintf(stderr, "TUVANEL.dll has no FilterProc export\n");
        std::exit(1);
    }
    return filter;
}

// A loaded module is kept loaded, because the returned pointer leads into its code.
FilterProcFunction LoadOtherFilterProc(const char* path) {
    HMODULE module = LoadLibraryA(path);
    auto filter = module != nullptr ? reinterpret_cast<FilterProcFunction>(reinterpret_cast<void*>(
                                          GetProcAddress(module, "FilterProc")))
                                    : nullptr;
    if (filter == nullptr)
        std::fprintf(stderr, "%s: no module with a FilterProc export\n", path);
    return filter;
}

std::string MakeBenchmarkFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // CreateDirectoryA fails on a name that exists, so the number rises until a folder is newly
    // made: process 1234 tries orbelune-bench-1234-0, then orbelune-bench-1234-1.
    for (unsigned attempt = 0;; ++attempt) {
        std::string candidate = std::string(base) + "orbelune-bench-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(attempt);
        if (CreateDirectoryA(candidate.c_str(), nullptr))
            return candidate + "\\";
    }
}

void RemoveBenchmarkFolder(const std::string& directory) {
    // Taking an error code keeps remove_all from throwing on a file system error, which matters as
    // the bench's destructor calls this.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::string ProcessorName() {
    // The text stays "unknown" when the registry key cannot be opened.
    char name[256] = "unknown";
    // Tells the query how many bytes name can take; the call overwrites it with the size of the
    // data.
    DWORD size = sizeof name;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(name), &size);
        RegCloseKey(key);
    }
    return name;
}

int32_t CountThreadsOfRun(const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
                          const char* directory) {
    HMODULE module = LoadLibraryA("TUVANEL_hooked.dll");
    if (module == nullptr)
        return 0;
    using HooksFunction = PlatformHooks* (*)();
    auto hooksOf = reinterpret_cast<HooksFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "FilterTestHooks")));
    auto filter = reinterpret_cast<FilterProcFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "FilterProc")));
    int32_t threads = 0;
    if (hooksOf != nullptr && filter != nullptr) {
        PlatformHooks* hooks = hooksOf();
        // The counter belongs to the hooked module and must be cleared before the run, so that
        // earlier workers are not counted. A run that does not return 1 leaves threads at 0.
        hooks->workersStarted = 0;
        if (filter(0, image, putRow, getRow, directory) == 1)
            threads = hooks->workersStarted + 1;
    }
    // Comes last because hooks and filter both point into the module; the count has been copied to
    // threads by then.
    FreeLibrary(module);
    return threads;
}

int64_t PeakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    // The structure's own size has to be filled in before the call.
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<int64_t>(counters.PeakWorkingSetSize);
}
