// orbelune: the command-line host that applies the Orbelune filter plug-in to image files.
#include "cli/Orbelune.h"
#include "system/HostSystem.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    HostConsole console = {stdout, stderr, StandardErrorIsTerminal(), nullptr, nullptr};
    try {
        // UTF-8 from here on, whatever the system's own form of the command line.
        std::vector<std::string> arguments = ProgramArguments(argc, argv);
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(argument.c_str());
        pointers.push_back(nullptr);
        return RunOrbelune(static_cast<int>(arguments.size()), pointers.data(), console);
    } catch (const std::bad_alloc&) {
        std::fputs("orbelune: out of memory\n", stderr);
    }
    return 1;
}
