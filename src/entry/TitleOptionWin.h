// The title and options entry points and the module handle they reach the resources through.
// The host calls each export on its own thread, one call at a time; it owns the title buffer,
// the two integers and the parent window, the plug-in owns g_title and g_hModule.
#pragma once

#include <windows.h>

#include <cstdint>

// Stored by the module entry on every loader notification; never cleared.
extern HINSTANCE g_hModule;

// The last title loaded from the string resources; zero when the module is loaded.
extern char g_title[256];

extern "C" {
// Loads the title afresh (string IDS_TITLE of res/resource.h), copies it with its terminating
// zero into `title` (at most 250 bytes), stores 1 through `first` and 10 through `second`, and
// returns 1. A null pointer is skipped.
int32_t FilterGetTitle(intptr_t context, char* title, int32_t* first, int32_t* second);

// Loads the settings from directory + "tuvanel.dat", runs the options dialog modally with
// `parent` as its owner and saves the settings only when the user accepted with OK. Returns 1;
// 0 when the accepted settings could not be saved (after telling the user so in a message box
// owned by `parent` that names the folder), and 0, with nothing shown, when `directory` is null.
int32_t FilterOption(HWND parent, const char* directory);
}

// Tells the user in a message box owned by `parent`, captioned with the title, that the settings
// could not be saved in `directory`, and waits until the box is closed.
void ReportSaveFailure(HWND parent, const char* directory);

// Loads string `id` into g_title (at most 249 characters). When there is no such string, says so
// in a message box, waits for the user to close it and leaves g_title to the loader. Returns
// g_title either way.
char* LoadTitle(int32_t id);
