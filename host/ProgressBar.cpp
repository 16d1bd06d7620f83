// Drawing the progress bar with plain characters, so any terminal or console shows it.
#include "ProgressBar.h"

#include "HostSystem.h"

namespace {
// Draws one line of progress that is rewritten in place as rows complete. StartProgressBar comes
// first, because it resets the ProgressBar state the other calls share; AdvanceProgressBar then
// redraws only when the whole percent changes, and EraseProgressBar blanks as many characters as
// were drawn last.
constexpr int32_t kBarCells = 30;
constexpr size_t kLabelLength = 32;

int32_t PercentOf(int32_t done, int32_t total) {
    // The 64-bit product keeps done * 100 from overflowing, and a total of 0 counts as finished.
    return total > 0 ? static_cast<int32_t>(int64_t{done} * 100 / total) : 100;
}
} // namespace

std::string FormatProgressBar(const std::string& label, int32_t done, int32_t total) {
    std::string name = label;
    // A longer label keeps its last 29 characters behind the dots, 32 in all.
    if (name.size() > kLabelLength)
        name = "..." + name.substr(name.size() - (kLabelLength - 3));
    // Rounds down: 50 of 200 rows fill 7 of the 30 cells.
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
    // The shown percent was just set to -1, which differs from both 0 and 100, so this first draw
    // is not skipped.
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
    bar->drawnLength = text.size();
}

void EraseProgressBar(ProgressBar* bar) {
    if (bar->drawnLength == 0)
        return;
    PrintFormatted(bar->stream, "\r%s\r", std::string(bar->drawnLength, ' ').c_str());
    std::fflush(bar->stream);
    bar->drawnLength = 0;
}
