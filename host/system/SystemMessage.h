// The system's own error texts in the host's message style: "orbelune: FILE: cannot read: no such
// file or folder", lower case after the colon and no closing full stop. Both builds use it.
#pragma once

#include <cstdint>
#include <string>

// The text with surrounding spaces, line ends and a final full stop removed and its first letter
// in lower case, unless the first word is an abbreviation ("ACL", "DLL"), which stays as it is.
std::string SystemMessageInHostStyle(const std::string& text);

// Why a file too large for the memory limit is not read: "the file's N bytes are more than the
// memory limit of M bytes (--max-memory)".
std::string FileTooLargeText(int64_t size, uint64_t limit);
