// The filter's live settings record and its 20-byte file "tuvanel.dat" in the host's folder.
// Every entry point reloads the record from the file first; only an accepted dialog saves it.
#pragma once

#include <cstdint>

// Five signed 32-bit fields with no gaps; the file holds exactly these bytes, little-endian.
struct ReliefSettings {
    int32_t radius;   // rim width in pixels, dialog range 1 ... 100, default 36
    int32_t reserved; // stored and restored, read by nothing, default 12
    int32_t tone;     // blend strength in percent, dialog range 0 ... 100, default 80
    int32_t blur;     // smoothing passes, dialog range 0 ... 10, default 1
    int32_t degree;   // direction of the rim's dark side, dialog range 0 ... 359, default 60
};
static_assert(sizeof(ReliefSettings) == 20, "the settings file is the record's 20 bytes");

// The one live record: zero at module load, then whatever the last load or dialog left.
extern ReliefSettings g_settings;

constexpr ReliefSettings kDefaultSettings = {36, 12, 80, 1, 60};
constexpr int32_t kSettingsFileSize = 20;
constexpr char kSettingsFileName[] = "tuvanel.dat";

// Reads up to 20 bytes of directory + "tuvanel.dat" over the leading bytes of g_settings;
// sets the defaults only when the file cannot be opened. Values are used as stored. Returns 1.
int LoadSettings(const char* directory);

// Writes the 20 bytes of g_settings to directory + "tuvanel.dat" through a temporary file beside
// it, so the old file stays whole unless the new one is complete. 1 when saved, else 0.
int SaveSettings(const char* directory);

// directory + name in a fresh heap string the caller frees; null when memory cannot be had.
char* BuildSettingsPath(const char* directory, const char* name);
