// Finding a repeated output name in one pass.
#include "OutputNames.h"

#include "HostSystem.h"

#include <unordered_map>

// Each path is reduced to its PathNameKey and looked up in a map from key to first index, so the
// first repeat yields both positions; without one, the outputs stay untouched.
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
