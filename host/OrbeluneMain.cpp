// orbelune: the command-line host that applies the Orbelune filter plug-in to image files.
#include "HostCommands.h"
#include "HostSystem.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
    HostConsole console = {stdout, stderr, StandardErrorIsTerminal(), nullptr, nullptr};
    try {
        return RunOrbelune(argc, argv, console);
    } catch (const std::bad_alloc&) {
        std::fputs("orbelune: out of memory\n", stderr);
    }
    return 1;
}
