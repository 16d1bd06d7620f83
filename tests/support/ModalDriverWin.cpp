// Driving modal windows from a helper thread.
#include "support/ModalDriverWin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
struct WindowSearch {
    const char* windowClass;
    const char* caption;
    HWND other; // never this one
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. The helpers return std::string, so
// class and caption are compared as text, not as pointers.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    if (window != search->other && WindowClassName(window) == search->windowClass &&
        WindowText(window) == search->caption && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Only this thread's windows: other test processes share the display and open the same dialog.
HWND FindThreadWindow(DWORD thread, const char* windowClass, const char* caption,
                      HWND other = nullptr) {
    WindowSearch search = {windowClass, caption, other, nullptr};
    EnumThreadWindows(thread, MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM parameter) {
    auto* children = reinterpret_cast<std::vector<HWND>*>(parameter);
    children->push_back(window);
    return TRUE;
}
} // namespace

ModalRun RunModalWindow(const char* windowClass, const char* caption,
                        const std::function<int32_t()>& open,
                        const std::function<void(HWND)>& drive) {
    // Taken here, before the helper starts: inside the lambda the same call would name the helper
    // thread, which does not own the window.
    const DWORD thread = GetCurrentThreadId();
    std::atomic<bool> returned{false};
    std::atomic<bool> found{false};
    std::thread helper([&] {
        HWND window = nullptr;
        // No time limit: the wait ends when the window shows or when the call returns without it.
        while (!returned.load()) {
            window = FindThreadWindow(thread, windowClass, caption);
            if (window != nullptr)
                break;
            Sleep(1);
        }
        // `open` returned before a matching window was seen, so `found` stays false and `drive` is
        // skipped.
        if (window == nullptr)
            return;
        // Set before driving, so the run still counts as found when a check inside `drive` fails.
        found = true;
        drive(window);
        // A fatal assertion inside `drive` only returns from `drive`, so the failure has to be
        // picked up here. The cancel is posted, not sent, so the helper does not wait for the
        // window's thread to handle it.
        if (::testing::Test::HasFatalFailure()) {
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // `drive` should have ended the window; if it is still up after a generous grace, the
        // test fails and the window is cancelled, so that a lost message cannot hang the run.
        for (int waited = 0; waited < 10000 && !returned.load(); ++waited)
            Sleep(1);
        // IsWindow covers the moment when the window is already destroyed but `open` has not yet
        // returned; that is not reported as a failure.
        if (!returned.load() && IsWindow(window)) {
            ADD_FAILURE() << "the window was still open after the test had driven it";
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        }
    });
    int32_t result = open();
    // Ends both of the helper's waiting loops. It must come before the join, or a helper still
    // looking for a window that never showed would loop forever; the join in turn must come before
    // the captured locals go out of scope.
    returned = true;
    helper.join();
    return {found.load(), result};
}

HWND WaitForThreadWindow(DWORD thread, const char* windowClass, const char* caption, HWND other) {
    // Polls 10000 times with a sleep of at least a millisecond requested between tries. The limit
    // is needed because, unlike in RunModalWindow, no flag tells this loop that the window will
    // not come.
    for (int waited = 0; waited < 10000; ++waited) {
        HWND window = FindThreadWindow(thread, windowClass, caption, other);
        if (window != nullptr)
            return window;
        Sleep(1);
    }
    return nullptr;
}

MessageBoxSeen ReadMessageBox(HWND box) {
    MessageBoxSeen seen;
    seen.caption = WindowText(box);
    seen.owner = GetWindow(box, GW_OWNER);
    // With a null instance LoadIconA returns the shared system icons, so the handles can be
    // compared with the box's own icon below and must not be destroyed.
    HICON information = LoadIconA(nullptr, IDI_INFORMATION);
    HICON warning = LoadIconA(nullptr, IDI_WARNING);
    for (HWND child : ChildWindows(box)) {
        std::string windowClass = WindowClassName(child);
        if (windowClass == "Button") {
            seen.buttons.push_back(WindowText(child));
        } else if (windowClass == "Static") {
            // A static control without an icon answers null and falls through to the text branch.
            // An icon that is neither of the two sets no flag.
            auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
            if (icon != nullptr && icon == information)
                seen.informationIcon = true;
            else if (icon != nullptr && icon == warning)
                seen.warningIcon = true;
            else if (!WindowText(child).empty())
                seen.texts.push_back(WindowText(child));
        }
    }
    return seen;
}

std::string WindowText(HWND window) {
    // The zeroed buffer makes a failed read come back as an empty string. Text beyond 511
    // characters is cut, so a longer caption or message would not compare equal.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

std::string WindowClassName(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children;
    // EnumChildWindows also descends into the children of children, so nested controls are in the
    // list too.
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

PluginModule LoadPluginModule(const char* name) {
    PluginModule plugin = {LoadLibraryA(name), nullptr, nullptr};
    // After a failed load both function pointers stay null. The module is not freed here; its
    // handle goes back to the caller in the result.
    if (plugin.module != nullptr) {
        plugin.getTitle = reinterpret_cast<FilterGetTitleFunction>(
            reinterpret_cast<void*>(GetProcAddress(plugin.module, "FilterGetTitle")));
        plugin.option = reinterpret_cast<FilterOptionFunction>(
            reinterpret_cast<void*>(GetProcAddress(plugin.module, "FilterOption")));
    }
    return plugin;
}
