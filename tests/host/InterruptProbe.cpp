// Not a test by itself: replaces one file and stops while its temporary file is open, so that
// interrupt-test.sh can interrupt it there, as Ctrl+C would.
//   orbelune_interrupt_probe TARGET
// Creates TARGET.writing once the temporary file exists, then waits a minute before writing.
#include "HostMemory.h"
#include "HostSystem.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string g_marker;

void AnnounceAndWait(const char*) {
    std::FILE* marker = std::fopen(g_marker.c_str(), "wb");
    if (marker != nullptr)
        std::fclose(marker);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orbelune_interrupt_probe TARGET\n", stderr);
        return 2;
    }
    g_marker = std::string(argv[1]) + ".writing";
    g_hostHooks.whileWriting = AnnounceAndWait;
    std::string reason;
    if (!ReplaceFileContents(argv[1], std::vector<uint8_t>(100000, 7), &reason)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    return 0;
}
