// The title and options entry points.
#include "entry/TitleOptionWin.h"

#include "entry/FilterContract.h"
#include "res/resource.h"
#include "settings/OptionDialogWin.h"
#include "settings/ReliefSettings.h"

char g_title[256] = {};

namespace {
constexpr INT_PTR kDialogAccepted = 1;
} // namespace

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
    if (result == kDialogAccepted)
        SaveSettings(directory);
    return 1;
}
