// Planning an apply run's files: patterns, folders and output names.
#include "commands/ApplyInputs.h"

#include "commands/OutputNames.h"
#include "system/HostSystem.h"

#include <algorithm>
#include <unordered_map>

namespace {
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The folder part of a path with its separator ("pics/" for "pics/a.png"; "" for "a.png").
std::string FolderPartOf(const std::string& path) {
    return path.substr(0, path.size() - FileNameOfPath(path).size());
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsPathSeparator(folder.back()))
        return folder + name;
    return folder + PathSeparator() + name;
}

int HasPattern(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

// A file found below a folder operand: its path, and where it lies below the operand, once
// with the system's separator and once with '/' for the order, which is then the same on every
// system.
struct FoundFile {
    std::string path;
    std::string relativeFolder;
    std::string orderKey;
    HostStatus status; // failed: the folder could not be listed
};

void WalkFolder(const std::string& folder, const std::string& relativeFolder,
                const std::string& orderKey, int recursive, std::vector<FoundFile>* found) {
    std::vector<FolderEntry> entries;
    HostStatus listed = ListFolder(folder, &entries);
    if (!StatusIsDone(listed)) {
        found->push_back({folder, relativeFolder, orderKey,
                          FailedStatus("cannot read the folder: " + listed.reason)});
        return;
    }
    for (const FolderEntry& entry : entries) {
        std::string path = JoinPath(folder, entry.name);
        std::string key = orderKey + entry.name;
        if (entry.kind == kEntryFile)
            found->push_back({path, relativeFolder, key, DoneStatus()});
        else if (entry.kind == kEntryFolder && recursive)
            WalkFolder(path, JoinPath(relativeFolder, entry.name), key + "/", recursive, found);
    }
}

// The operand's names: itself, or what its pattern matches, sorted.
int ExpandOperand(const std::string& operand, int expandPatterns, std::vector<std::string>* names) {
    std::string folder = FolderPartOf(operand);
    std::string pattern = FileNameOfPath(operand);
    if (!expandPatterns || !HasPattern(pattern) || HasPattern(folder) || PathExists(operand)) {
        names->push_back(operand);
        return 1;
    }
    std::vector<FolderEntry> entries;
    if (!StatusIsDone(ListFolder(folder.empty() ? "." : folder, &entries)))
        return 0;
    std::vector<std::string> matches;
    for (const FolderEntry& entry : entries)
        if (NameMatchesPattern(entry.name, pattern))
            matches.push_back(entry.name);
    std::sort(matches.begin(), matches.end());
    for (const std::string& match : matches)
        names->push_back(folder + match);
    return !matches.empty();
}

// The output of one input: -o, or the input's name with the suffix, in --out-dir (below it
// where the input lies below a folder operand) or beside the input.
ApplyFile PlanFile(const CommandLine& line, const std::string& input,
                   const std::string& relativeFolder, int fromFolder) {
    ApplyFile file{input, line.output, "", fromFolder, DoneStatus()};
    if (!line.output.empty())
        return file;
    std::string name = SuffixedName(FileNameOfPath(input), line.suffix);
    if (line.outputFolder.empty()) {
        file.output = FolderPartOf(input) + name;
        return file;
    }
    file.outputFolder =
        relativeFolder.empty() ? line.outputFolder : JoinPath(line.outputFolder, relativeFolder);
    file.output = OutputPathInFolder(file.outputFolder, name);
    return file;
}

HostStatus PlanFolder(const CommandLine& line, const std::string& folder,
                      std::vector<ApplyFile>* files) {
    if (line.outputFolder.empty() && line.suffix.empty())
        return FailedStatus(Quoted(folder) +
                            " is a folder, which needs --out-dir DIR or --suffix TEXT");
    std::vector<FoundFile> found;
    WalkFolder(folder, "", "", line.recursive, &found);
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.orderKey < b.orderKey; });
    for (const FoundFile& file : found) {
        if (!StatusIsDone(file.status))
            files->push_back({file.path, "", "", 1, file.status});
        else
            files->push_back(PlanFile(line, file.path, file.relativeFolder, 1));
    }
    return DoneStatus();
}
} // namespace

HostStatus PlanApplyFiles(const CommandLine& line, int expandPatterns,
                          std::vector<ApplyFile>* files) {
    files->clear();
    for (const std::string& operand : line.inputs) {
        std::vector<std::string> names;
        if (!ExpandOperand(operand, expandPatterns, &names)) {
            files->push_back({operand, "", "", 0, FailedStatus("no file matches")});
            continue;
        }
        for (const std::string& name : names) {
            if (!FolderExists(name)) {
                files->push_back(PlanFile(line, name, "", 0));
                continue;
            }
            if (!line.output.empty())
                return FailedStatus(Quoted(name) +
                                    " is a folder, which needs --out-dir DIR or --suffix TEXT");
            HostStatus planned = PlanFolder(line, name, files);
            if (!StatusIsDone(planned))
                return planned;
        }
    }
    std::vector<std::string> outputs;
    std::vector<size_t> from;
    for (size_t at = 0; at < files->size(); ++at)
        if (StatusIsDone((*files)[at].status)) {
            outputs.push_back((*files)[at].output);
            from.push_back(at);
        }
    // A result written over another input would be read in its place or not, depending on
    // which of the two goes first.
    std::unordered_map<std::string, size_t> inputs;
    for (size_t at = 0; at < files->size(); ++at)
        if (StatusIsDone((*files)[at].status))
            inputs.emplace(PathNameKey((*files)[at].input), at);
    for (size_t at = 0; at < files->size(); ++at) {
        const ApplyFile& file = (*files)[at];
        if (!StatusIsDone(file.status))
            continue;
        auto found = inputs.find(PathNameKey(file.output));
        if (found != inputs.end() && found->second != at)
            return FailedStatus("the result of " + Quoted(file.input) +
                                " would be written over the input " +
                                Quoted((*files)[found->second].input));
    }
    size_t earlier = 0, later = 0;
    if (FindRepeatedPath(outputs, &earlier, &later))
        return FailedStatus("inputs " + Quoted((*files)[from[earlier]].input) + " and " +
                            Quoted((*files)[from[later]].input) + " would both be written to " +
                            Quoted(outputs[later]));
    return DoneStatus();
}
