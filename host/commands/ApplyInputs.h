// The files an apply run works on, planned from its operands before any file is read: folders
// listed (by content, subfolders with -r), patterns expanded where the program must do it
// itself, and every output named by -o, --out-dir and --suffix.
#pragma once

#include "commands/CommandOptions.h"
#include "system/HostStatus.h"

#include <string>
#include <vector>

// Plans line.inputs into files, in the operands' order, a folder's files in the sorted order
// of their paths below it. With `expandPatterns` an operand with "*" or "?" in its last part
// that names nothing as written stands for the names it matches, sorted (none: one file that
// fails with "no file matches"). Failed with a usage error: a folder without --out-dir or
// --suffix, a result that would be written over another input, or two inputs written to one
// output.
HostStatus PlanApplyFiles(const CommandLine& line, int expandPatterns,
                          std::vector<ApplyFile>* files);
