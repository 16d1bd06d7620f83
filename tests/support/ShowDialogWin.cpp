// Opens the plug-in's options dialog as a host would and holds it open for a screenshot.
//   orbelune_show_dialog.exe FOLDER READY DONE
// FOLDER is the settings folder (ending in a separator). Once the dialog shows, its screen
// rectangle is written to READY as WIDTHxHEIGHT+X+Y; when the file DONE appears, the dialog is
// cancelled and the program ends. Exit code 0 when the dialog was shown.
#include "support/ModalDriverWin.h"

#include <windows.h>

#include <cstdio>

namespace {
void WriteRectangle(const char* path, HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    std::string temporary = std::string(path) + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr)
        return;
    std::fprintf(file, "%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top,
                 rect.left, rect.top);
    std::fclose(file);
    MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: orbelune_show_dialog FOLDER READY DONE\n");
        return 2;
    }
    PluginModule plugin = LoadPluginModule("TUVANEL.dll");
    if (plugin.option == nullptr) {
        std::fprintf(stderr, "cannot load TUVANEL.dll (error %lu)\n", GetLastError());
        return 1;
    }
    const char* folder = argv[1];
    const char* ready = argv[2];
    const char* done = argv[3];
    ModalRun run = RunModalWindow(
        "#32770", "Orbelune", [&] { return plugin.option(nullptr, folder); },
        [&](HWND dialog) {
            // Let the dialog paint before anyone looks at it.
            RedrawWindow(dialog, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            WriteRectangle(ready, dialog);
            while (GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES)
                Sleep(20);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        });
    return run.found ? 0 : 1;
}
