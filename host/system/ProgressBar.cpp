// Drawing the progress bar with plain characters, so any terminal or console shows it.
#include "system/ProgressBar.h"

#include "system/HostSystem.h"

#include <vector>

namespace {
constexpr int32_t kBarCells = 30;
constexpr size_t kLabelLength = 32;

int32_t PercentOf(int32_t done, int32_t total) {
    return total > 0 ? static_cast<int32_t>(int64_t{done} * 100 / total) : 100;
}

int IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The character starting at text[at] and its length in bytes. A byte that starts no valid
// sequence is a character of its own.
uint32_t CharacterAt(const std::string& text, size_t at, size_t* length) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t count = lead < 0x80                   ? 1
                   : lead >= 0xF0 && lead < 0xF5 ? 4
                   : lead >= 0xE0                ? 3
                   : lead >= 0xC2                ? 2
                                                 : 0;
    if (count == 0 || at + count > text.size()) {
        *length = 1;
        return lead;
    }
    uint32_t code = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t i = 1; i < count; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuationByte(next)) {
            *length = 1;
            return lead;
        }
        code = code << 6 | (next & 0x3F);
    }
    *length = count;
    return code;
}

// Terminals give East Asian wide characters (CJK, kana, hangul, full-width forms, most emoji)
// two columns; combining marks and other characters are counted as one.
int ColumnsOfCharacter(uint32_t code) {
    static const uint32_t kWide[][2] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const auto& range : kWide)
        if (code >= range[0] && code <= range[1])
            return 2;
    return 1;
}

// The end of the label that fits `columns`, starting at a character's first byte.
std::string LastColumnsOf(const std::string& text, size_t columns) {
    std::vector<size_t> starts;
    std::vector<int> widths;
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        starts.push_back(at);
        widths.push_back(ColumnsOfCharacter(CharacterAt(text, at, &length)));
    }
    size_t used = 0, first = starts.size();
    while (first > 0 && used + size_t(widths[first - 1]) <= columns)
        used += size_t(widths[--first]);
    return first < starts.size() ? text.substr(starts[first]) : "";
}
} // namespace

size_t ColumnsOfText(const std::string& text) {
    size_t columns = 0;
    for (size_t at = 0, length = 0; at < text.size(); at += length)
        columns += size_t(ColumnsOfCharacter(CharacterAt(text, at, &length)));
    return columns;
}

std::string FormatProgressBar(const std::string& label, int32_t done, int32_t total) {
    std::string name = label;
    if (ColumnsOfText(name) > kLabelLength)
        name = "..." + LastColumnsOf(name, kLabelLength - 3);
    int32_t filled =
        total > 0 ? static_cast<int32_t>(int64_t{done} * kBarCells / total) : kBarCells;
    std::string text = name + " [";
    text.append(size_t(filled), '#');
    text.append(size_t(kBarCells - filled), '.');
    text += "] " + std::to_string(PercentOf(done, total)) + "% " + std::to_string(done) + "/" +
            std::to_string(total) + " rows";
    return text;
}

void StartProgressBar(ProgressBar* bar, std::FILE* stream, const std::string& label,
                      int32_t total) {
    *bar = ProgressBar{stream, label, total, -1, 0};
    AdvanceProgressBar(bar, 0);
}

void AdvanceProgressBar(ProgressBar* bar, int32_t done) {
    int32_t percent = PercentOf(done, bar->total);
    if (percent == bar->shownPercent)
        return;
    bar->shownPercent = percent;
    std::string text = FormatProgressBar(bar->label, done, bar->total);
    PrintFormatted(bar->stream, "\r%s", text.c_str());
    std::fflush(bar->stream);
    bar->drawnLength = ColumnsOfText(text);
}

void EraseProgressBar(ProgressBar* bar) {
    if (bar->drawnLength == 0)
        return;
    PrintFormatted(bar->stream, "\r%s\r", std::string(bar->drawnLength, ' ').c_str());
    std::fflush(bar->stream);
    bar->drawnLength = 0;
}
