// The options dialog procedure and its control routines.
#include "settings/OptionDialogWin.h"

#include "settings/RadiusText.h"
#include "settings/ReliefSettings.h"
#include "settings/SliderStep.h"

namespace {
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kRadiusEditId = 100;
constexpr int kRadiusArrowsId = 102;

// One row of sliders: the bar, the field it edits, the field's maximum and the value display.
struct SliderRow {
    int barId;
    int32_t* field;
    int32_t maximum;
    int displayId;
};

const SliderRow kSliderRows[] = {
    {110, &g_settings.blur, 10, 115},
    {111, &g_settings.tone, 100, 116},
    {120, &g_settings.degree, 359, 121},
};

const SliderRow* FindSliderRow(int barId) {
    for (const SliderRow& row : kSliderRows) {
        if (row.barId == barId)
            return &row;
    }
    return nullptr;
}

// The edit's text in the 30-byte buffer every reading of the radius uses.
void ReadRadiusText(HWND dialog, int editId, char (&text)[kRadiusTextCapacity]) {
    text[0] = '\0';
    GetWindowTextA(GetDlgItem(dialog, editId), text, kRadiusTextCapacity);
}

void InitializeDialog(HWND dialog) {
    CenterDialog(dialog);
    // The edit notifies the dialog of its new text at once, which brings radius into range.
    SetItemNumber(GetDlgItem(dialog, kRadiusEditId), g_settings.radius);
    SetItemNumber(GetDlgItem(dialog, 116), g_settings.tone);
    SetItemNumber(GetDlgItem(dialog, 115), g_settings.blur);
    SetItemNumber(GetDlgItem(dialog, 121), g_settings.degree);
    for (const SliderRow& row : kSliderRows)
        SetScrollRange(GetDlgItem(dialog, row.barId), SB_CTL, 0, row.maximum, TRUE);
    for (const SliderRow& row : kSliderRows)
        SetScrollPos(GetDlgItem(dialog, row.barId), SB_CTL, *row.field, TRUE);
}

void HandleCommand(HWND dialog, int id) {
    if (id == kOkId) {
        EndDialog(dialog, 1);
    } else if (id == kCancelId) {
        EndDialog(dialog, 0);
    } else if (id == kRadiusEditId) {
        // The text stays as typed; only the record holds the clamped value.
        char text[kRadiusTextCapacity];
        ReadRadiusText(dialog, kRadiusEditId, text);
        g_settings.radius = RadiusFromTypedText(text, kRadiusTextCapacity, g_settings.radius);
    }
}

void HandleSliderScroll(HWND dialog, HWND bar, WPARAM wParam) {
    const SliderRow* row = FindSliderRow(static_cast<int>(GetWindowLongA(bar, GWL_ID)));
    if (row == nullptr)
        return;
    int32_t code = LOWORD(wParam);
    *row->field = StepSliderField(*row->field, code, HIWORD(wParam), row->maximum);
    if (SliderCodeMovesBar(code))
        SetScrollPos(bar, SB_CTL, *row->field, TRUE);
    SetItemNumber(GetDlgItem(dialog, row->displayId), *row->field);
}

void HandleArrowScroll(HWND dialog, HWND bar, WPARAM wParam) {
    if (GetWindowLongA(bar, GWL_ID) == kRadiusArrowsId)
        SpinRadius(dialog, kRadiusEditId, &g_settings.radius, kRadiusMaximum, kRadiusMinimum,
                   LOWORD(wParam));
}
} // namespace

INT_PTR CALLBACK OptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitializeDialog(dialog);
        break;
    case WM_COMMAND:
        HandleCommand(dialog, LOWORD(wParam));
        break;
    case WM_SYSCOMMAND:
        if (LOWORD(wParam) == SC_CLOSE)
            EndDialog(dialog, 0);
        break;
    case WM_HSCROLL:
        HandleSliderScroll(dialog, reinterpret_cast<HWND>(lParam), wParam);
        break;
    case WM_VSCROLL:
        HandleArrowScroll(dialog, reinterpret_cast<HWND>(lParam), wParam);
        break;
    default:
        break;
    }
    return 0;
}

void CenterDialog(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(window, x, y, width, height, TRUE);
}

void SetItemNumber(HWND control, int32_t value) {
    char text[256];
    wsprintfA(text, "%d", value);
    SetWindowTextA(control, text);
}

void SpinRadius(HWND dialog, int editId, int32_t* field, int32_t maximum, int32_t minimum,
                int32_t code) {
    char text[kRadiusTextCapacity];
    ReadRadiusText(dialog, editId, text);
    int32_t value = RadiusFromSpin(text, kRadiusTextCapacity, *field, code, maximum, minimum);
    char number[50];
    wsprintfA(number, "%d", value);
    // The edit notifies the dialog of the new text, which applies the same clamp again.
    SetWindowTextA(GetDlgItem(dialog, editId), number);
    *field = value;
}
