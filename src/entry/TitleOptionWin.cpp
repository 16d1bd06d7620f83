// The title and options entry points.
#include "entry/TitleOptionWin.h"

#include "entry/FilterContract.h"
#include "res/resource.h"
#include "settings/OptionDialogWin.h"
#include "settings/ReliefSettings.h"

#include <cstdlib>

char g_title[256] = {};

namespace {
constexpr INT_PTR kDialogAccepted = 1;

// The folder is named as the host gave it, however long; without memory for the whole text the
// box still says what happened.
constexpr char kSaveFailedBefore[] = "The settings could not be saved in the folder\n\n";
constexpr char kSaveFailedAfter[] = "\n\nThe settings file there is as it was before.";
constexpr char kSaveFailedShort[] = "The settings could not be saved.";
} // namespace

void ReportSaveFailure(HWND parent, const char* directory) {
    char* prefix = BuildSettingsPath(kSaveFailedBefore, directory);
    char* text = prefix != nullptr ? BuildSettingsPath(prefix, kSaveFailedAfter) : nullptr;
    MessageBoxA(parent, text != nullptr ? text : kSaveFailedShort, ORBELUNE_TITLE,
                MB_OK | MB_ICONWARNING);
    std::free(text);
    std::free(prefix);
}

char* LoadTitle(int32_t id) {
    if (LoadStringA(g_hModule, static_cast<UINT>(id), g_title, kFilterTitleCapacity) == 0) {
        char message[256];
        wsprintfA(message, "id[%d]LoadString error", id);
        MessageBoxA(nullptr, message, "error", MB_OK | MB_ICONINFORMATION);
    }
    return g_title;
}

extern "C" int32_t FilterGetTitle(intptr_t, char* title, int32_t* first, int32_t* second) {
    const char* loaded = LoadTitle(IDS_TITLE);
    if (title != nullptr) {
        // g_title always ends in a zero within its size: nothing ever writes its last bytes.
        for (size_t at = 0; at < sizeof g_title; ++at) {
            title[at] = loaded[at];
            if (loaded[at] == '\0')
                break;
        }
    }
    if (first != nullptr)
        *first = kFilterListFirst;
    if (second != nullptr)
        *second = kFilterListSecond;
    return 1;
}

extern "C" int32_t FilterOption(HWND parent, const char* directory) {
    if (directory == nullptr)
        return 0;
    LoadSettings(directory);
    INT_PTR result = DialogBoxParamA(g_hModule, IDD_OPTIONS_NAME, parent, OptionDlgProc, 0);
    // -1 means the dialog could not be created: the user accepted nothing, so the file stays.
    if (result == kDialogAccepted && !SaveSettings(directory)) {
        // The user's choice would be lost without a word otherwise.
        ReportSaveFailure(parent, directory);
        return 0;
    }
    return 1;
}
