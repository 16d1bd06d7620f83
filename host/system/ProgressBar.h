// The progress bar on standard error: rows done out of the image's height, redrawn in place on
// one line whenever the whole percentage changes, and erased when the file is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct ProgressBar {
    std::FILE* stream;
    std::string label;
    int32_t total;
    int32_t shownPercent; // -1 before the first drawing
    size_t drawnLength;   // terminal columns on the line, for erasing
};

// Starts a bar for `total` rows, labelled with the file name, and draws it at 0.
void StartProgressBar(ProgressBar* bar, std::FILE* stream, const std::string& label, int32_t total);

// Draws `done` rows out of the total if the percentage shown would change.
void AdvanceProgressBar(ProgressBar* bar, int32_t done);

// Erases the bar's line, leaving the cursor at its start.
void EraseProgressBar(ProgressBar* bar);

// The text of the bar at `done` rows, without the leading carriage return. A label wider than
// 32 columns keeps its end, cut between characters (UTF-8), after "...".
std::string FormatProgressBar(const std::string& label, int32_t done, int32_t total);

// The columns a UTF-8 text takes on a terminal: two for a wide character, one for any other.
size_t ColumnsOfText(const std::string& text);
