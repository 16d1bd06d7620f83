// Times the command line's check that no two inputs land on one output name, for 10 000 and
// 40 000 inputs with --out-dir, side by side and repeated, and prints the ratio of the medians:
// about 4 when the check grows linearly, about 16 when it compares every pair.
//   orbelune_output_names_benchmark [REPETITIONS]
#include "cli/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::vector<std::string> ApplyLine(int inputs) {
    std::vector<std::string> arguments = {"orbelune", "apply", "--out-dir", "results"};
    for (int i = 0; i < inputs; ++i)
        arguments.push_back("pictures/holiday-" + std::to_string(i) + ".png");
    return arguments;
}

double SecondsToParse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    CommandLine line;
    auto start = std::chrono::steady_clock::now();
    HostStatus parsed = ParseCommandLine(int(argv.size()), argv.data(), &line);
    auto end = std::chrono::steady_clock::now();
    if (!StatusIsDone(parsed)) {
        std::fprintf(stderr, "the line was refused: %s\n", parsed.reason.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 7;
    if (repetitions < 1)
        repetitions = 1;
    std::vector<std::string> small = ApplyLine(10000), large = ApplyLine(40000);
    std::vector<double> smallTimes, largeTimes;
    for (int i = 0; i < repetitions; ++i) {
        smallTimes.push_back(SecondsToParse(small));
        largeTimes.push_back(SecondsToParse(large));
    }
    double smallMedian = Median(smallTimes), largeMedian = Median(largeTimes);
    std::printf("output name check, --out-dir: 10000 inputs %.2f ms, 40000 inputs %.2f ms "
                "(medians of %d), ratio %.2f (linear: 4)\n",
                smallMedian * 1e3, largeMedian * 1e3, repetitions, largeMedian / smallMedian);
    return 0;
}
