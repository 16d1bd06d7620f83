// The plug-in's live settings record and its load and save through the platform's file calls.
// Internal to the plug-in: every entry point reloads the record from the file first; only an
// accepted dialog saves it. The record itself and its file format are in SettingsRecord.h.
#pragma once

#include "settings/SettingsRecord.h"

#include <cstdint>

// The one live record: zero at module load, then whatever the last load or dialog left.
extern ReliefSettings g_settings;

// Reads up to 20 bytes of directory + "tuvanel.dat" over the leading bytes of g_settings;
// sets the defaults only when the file cannot be opened. Values are used as stored. Returns 1.
int LoadSettings(const char* directory);

// Writes the 20 bytes of g_settings to directory + "tuvanel.dat" through a temporary file beside
// it, so the old file stays whole unless the new one is complete. 1 when saved, else 0.
int SaveSettings(const char* directory);

// directory + name in a fresh heap string the caller frees; null when memory cannot be had.
char* BuildSettingsPath(const char* directory, const char* name);
