// Driving a modal window from a test as a user would: the test thread makes the blocking call
// (FilterOption, FilterGetTitle), a helper thread finds the window it opens and works it with
// window messages. Also the plug-in module loaded as a host loads it.
#pragma once

#include "entry/FilterContract.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The outcome of one blocking call: whether its window was found (and so driven) and its result.
struct ModalRun {
    bool found;
    int32_t result;
};

// Runs `open` on this thread. Once a visible top-level window of this thread with class
// `windowClass` and caption `caption` exists, `drive` runs on a helper thread with it; `drive`
// must end the window. If `open` returns without such a window, `drive` never runs. After a
// fatal failure inside `drive` the window is cancelled, so a broken check cannot hang the test.
ModalRun RunModalWindow(const char* windowClass, const char* caption,
                        const std::function<int32_t()>& open,
                        const std::function<void(HWND)>& drive);

// Waits until thread `thread` has a visible top-level window of class `windowClass` and caption
// `caption` other than `other`, and returns it; null when none shows within ten seconds. For a
// window that the driven window's end opens, such as a message box.
HWND WaitForThreadWindow(DWORD thread, const char* windowClass, const char* caption, HWND other);

// What a message box shows: its caption, its text, its buttons, its icon and its owner.
struct MessageBoxSeen {
    std::string caption;
    std::vector<std::string> texts; // static controls with text
    std::vector<std::string> buttons;
    bool informationIcon = false;
    bool warningIcon = false;
    HWND owner = nullptr;
};
MessageBoxSeen ReadMessageBox(HWND box);

// The text of a window, as GetWindowTextA reads it.
std::string WindowText(HWND window);
// The text of a dialog's control.
std::string ItemText(HWND dialog, int id);
// The class name of a window.
std::string WindowClassName(HWND window);
// A window's children in creation order (the template's order, for a dialog).
std::vector<HWND> ChildWindows(HWND parent);

// The exported functions of a loaded plug-in module, found by name.
struct PluginModule {
    HMODULE module;
    FilterGetTitleFunction getTitle;
    FilterOptionFunction option;
};

// LoadLibraryA(name) and GetProcAddress of both exports; any of the three may be null.
PluginModule LoadPluginModule(const char* name);
