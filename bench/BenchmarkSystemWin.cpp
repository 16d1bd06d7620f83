// The benchmark's system facts on Windows: FilterProc from the real TUVANEL.dll.
#include "BenchmarkCases.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <windows.h>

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

std::string MakeBenchmarkFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    for (unsigned attempt = 0;; ++attempt) {
        std::string candidate = std::string(base) + "orbelune-bench-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(attempt);
        if (CreateDirectoryA(candidate.c_str(), nullptr))
            return candidate + "\\";
    }
}

void RemoveBenchmarkFolder(const std::string& directory) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::string ProcessorName() {
    char name[256] = "unknown";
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
