// Output names that would collide: two inputs written into one folder under the same name, as
// the file system compares names. A run with tens of thousands of inputs checks this before the
// first file is read, so the check takes one pass and a hash table, not a comparison per pair.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// 1 when two of the paths name the same file by PathNamesEqual; `earlier` and `later` receive
// the first such pair in order (the first path repeated, and where it is first repeated).
int FindRepeatedPath(const std::vector<std::string>& paths, size_t* earlier, size_t* later);

// The output path for an input written into a folder: the folder joined with the input's name
// (an empty folder is the current one, giving the name alone).
std::string OutputPathInFolder(const std::string& folder, const std::string& input);

// A file name with text added before its extension: "photo.png" and "-x" give "photo-x.png"; a
// name without an extension (or with a leading dot only) gets the text at its end.
std::string SuffixedName(const std::string& name, const std::string& suffix);
