// One style for the system's error texts.
#include "system/SystemMessage.h"

#include <cctype>

namespace {
int IsUpper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) ? 1 : 0;
}
} // namespace

std::string SystemMessageInHostStyle(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n.");
    if (last == std::string::npos || last < first)
        return "";
    std::string styled = text.substr(first, last - first + 1);
    if (IsUpper(styled[0]) && !(styled.size() > 1 && IsUpper(styled[1])))
        styled[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(styled[0])));
    return styled;
}

std::string FileTooLargeText(int64_t size, uint64_t limit) {
    return "the file's " + std::to_string(size) + " bytes are more than the memory limit of " +
           std::to_string(limit) + " bytes (--max-memory)";
}
