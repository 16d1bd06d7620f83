// Output names: in a folder, with a suffix, and finding a repeated one in one pass.
#include "commands/OutputNames.h"

#include "system/HostSystem.h"

#include <unordered_map>

int FindRepeatedPath(const std::vector<std::string>& paths, size_t* earlier, size_t* later) {
    std::unordered_map<std::string, size_t> seen;
    seen.reserve(paths.size());
    for (size_t index = 0; index < paths.size(); ++index) {
        auto placed = seen.emplace(PathNameKey(paths[index]), index);
        if (!placed.second) {
            *earlier = placed.first->second;
            *later = index;
            return 1;
        }
    }
    return 0;
}

std::string OutputPathInFolder(const std::string& folder, const std::string& input) {
    // An empty folder is the current one: no separator, which would make it the root.
    std::string path = folder;
    if (!path.empty() && !IsPathSeparator(path.back()))
        path += PathSeparator();
    return path + FileNameOfPath(input);
}

std::string SuffixedName(const std::string& name, const std::string& suffix) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}
