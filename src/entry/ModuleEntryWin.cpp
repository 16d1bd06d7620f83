// The module entry: keeps the instance handle through which the module reaches its resources.
#include "entry/TitleOptionWin.h"

HINSTANCE g_hModule = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    g_hModule = instance;
    return TRUE;
}
