// Not a test by itself: replaces each TARGET on a thread of its own, all at once, and stops while
// their temporary files are open, so that interrupt-test.sh can interrupt it there, as Ctrl+C
// would.
//   orbelune_interrupt_probe [--private-settings] TARGET...
// Creates TEMPORARY.writing beside each temporary file once it exists, then waits a minute
// before writing. With --private-settings it first makes a run's private settings folder, as
// apply does for values given on its command line, and writes its path into FIRST-TARGET.private.
#include "system/HostMemory.h"
#include "system/HostSystem.h"
#include "plugin/SettingsFolder.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
void AnnounceAndWait(const char* temporary) {
    std::FILE* marker = std::fopen((std::string(temporary) + ".writing").c_str(), "wb");
    if (marker != nullptr)
        std::fclose(marker);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: orbelune_interrupt_probe TARGET...\n", stderr);
        return 2;
    }
    PrepareForInterrupts();
    RunSettings run;
    int privateSettings = std::string(argv[1]) == "--private-settings";
    if (privateSettings) {
        argv += 1;
        argc -= 1;
        HostStatus created =
            argc < 2 ? FailedStatus("") : CreateRunSettings(kDefaultSettings, &run);
        if (!StatusIsDone(created)) {
            std::fprintf(stderr, "no private settings folder: %s\n", created.reason.c_str());
            return 1;
        }
        std::FILE* marker = std::fopen((std::string(argv[1]) + ".private").c_str(), "wb");
        if (marker != nullptr) {
            std::fputs(run.folder.c_str(), marker);
            std::fclose(marker);
        }
    }
    g_hostHooks.whileWriting = AnnounceAndWait;
    std::vector<std::thread> writers;
    std::vector<int> done(size_t(argc), 0);
    for (int i = 1; i < argc; ++i) {
        writers.emplace_back([i, argv, &done] {
            HostStatus replaced = ReplaceFileContents(argv[i], std::vector<uint8_t>(100000, 7));
            done[size_t(i)] = StatusIsDone(replaced);
            if (!done[size_t(i)])
                std::fprintf(stderr, "%s: %s\n", argv[i], replaced.reason.c_str());
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    RemoveRunSettings(&run);
    for (int i = 1; i < argc; ++i)
        if (!done[size_t(i)])
            return 1;
    return 0;
}
