// orbelune_option_documents: writes the manual page and the bash completion at build time, the
// manual's options section and the completion made from the option table, so that neither can
// drift from what the program takes.
//   orbelune_option_documents MANUAL_TEMPLATE VERSION MANUAL COMPLETION
#include "cli/OptionTable.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {
// The template's line that the options section takes the place of.
const char kOptionsMark[] = ".\\\" OPTIONS: made from the option table";

int WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "orbelune_option_documents: cannot write " << path << "\n";
        return 0;
    }
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: orbelune_option_documents MANUAL_TEMPLATE VERSION MANUAL COMPLETION\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    std::stringstream read;
    read << input.rdbuf();
    if (!input) {
        std::cerr << "orbelune_option_documents: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string manual = read.str();
    size_t mark = manual.find(kOptionsMark);
    if (mark == std::string::npos) {
        std::cerr << "orbelune_option_documents: " << argv[1] << " has no options mark\n";
        return 1;
    }
    manual.replace(mark, sizeof kOptionsMark, ManualOptionsSection());
    const std::string version = "@PROJECT_VERSION@";
    for (size_t at = manual.find(version); at != std::string::npos; at = manual.find(version))
        manual.replace(at, version.size(), argv[2]);
    manual = FillInMarks(manual);
    return WriteText(argv[3], manual) && WriteText(argv[4], BashCompletionScript()) ? 0 : 1;
}
