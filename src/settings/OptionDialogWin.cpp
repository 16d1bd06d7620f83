// The options dialog procedure and its control routines.
#include "settings/OptionDialogWin.h"

#include "res/resource.h"
#include "settings/RadiusText.h"
#include "settings/ReliefSettings.h"
#include "settings/SliderStep.h"

namespace {
// One row of sliders: the bar, the field it edits, the field's maximum and the value display.
struct SliderRow {
    int barId;
    int32_t* field;
    int32_t maximum;
    int displayId;
};

// Each row points straight into g_settings, so a scroll changes the live record at once, with no
// copy to apply on OK. Rows are found by barId, so their order does not matter to the lookup.
const SliderRow kSliderRows[] = {
    {IDC_BLUR_BAR, &g_settings.blur, RangeOfSetting(kSettingBlur).high, IDC_BLUR_VALUE},
    {IDC_TONE_BAR, &g_settings.tone, RangeOfSetting(kSettingTone).high, IDC_TONE_VALUE},
    {IDC_DEGREE_BAR, &g_settings.degree, RangeOfSetting(kSettingDegree).high, IDC_DEGREE_VALUE},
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
    // Should the edit yield nothing, the buffer is still a valid empty string: typing then gives
    // radius 1, an arrow steps from the current radius.
    text[0] = '\0';
    GetWindowTextA(GetDlgItem(dialog, editId), text, kRadiusTextCapacity);
}

void InitializeDialog(HWND dialog) {
    CenterDialog(dialog);
    // The edit notifies the dialog of its new text at once, which brings radius into range.
    SetItemNumber(GetDlgItem(dialog, IDC_RADIUS_EDIT), g_settings.radius);
    SetItemNumber(GetDlgItem(dialog, IDC_TONE_VALUE), g_settings.tone);
    SetItemNumber(GetDlgItem(dialog, IDC_BLUR_VALUE), g_settings.blur);
    SetItemNumber(GetDlgItem(dialog, IDC_DEGREE_VALUE), g_settings.degree);
    // Ranges go first because SetScrollPos cuts a position to the bar's present range; set the
    // other way round, the thumbs could land in the wrong place.
    for (const SliderRow& row : kSliderRows)
        SetScrollRange(GetDlgItem(dialog, row.barId), SB_CTL, 0, row.maximum, TRUE);
    for (const SliderRow& row : kSliderRows)
        SetScrollPos(GetDlgItem(dialog, row.barId), SB_CTL, *row.field, TRUE);
}

// The notification code is not looked at, so whatever the radius edit reports makes its text be
// read again. Cancel restores nothing in g_settings; the two ways out differ only in the dialog's
// result.
void HandleCommand(HWND dialog, int id) {
    if (id == IDOK) {
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
    } else if (id == IDC_RADIUS_EDIT) {
        // The text stays as typed; only the record holds the clamped value.
        char text[kRadiusTextCapacity];
        ReadRadiusText(dialog, IDC_RADIUS_EDIT, text);
        // Typing 250 stores 100 while the edit still shows 250; clearing the edit stores 1; a lone
        // "-" keeps the radius as it was.
        g_settings.radius = RadiusFromTypedText(text, kRadiusTextCapacity, g_settings.radius);
    }
}

void HandleSliderScroll(HWND dialog, HWND bar, WPARAM wParam) {
    const SliderRow* row = FindSliderRow(static_cast<int>(GetWindowLongA(bar, GWL_ID)));
    // A bar outside the table changes nothing.
    if (row == nullptr)
        return;
    int32_t code = LOWORD(wParam);
    *row->field = StepSliderField(*row->field, code, HIWORD(wParam), row->maximum);
    // The end-of-scroll code 8 leaves both field and bar alone; the number below is still
    // rewritten, with the same value.
    if (SliderCodeMovesBar(code))
        SetScrollPos(bar, SB_CTL, *row->field, TRUE);
    SetItemNumber(GetDlgItem(dialog, row->displayId), *row->field);
}

void HandleArrowScroll(HWND dialog, HWND bar, WPARAM wParam) {
    if (GetWindowLongA(bar, GWL_ID) == IDC_RADIUS_ARROWS)
        SpinRadius(dialog, IDC_RADIUS_EDIT, &g_settings.radius, kRadiusMaximum, kRadiusMinimum,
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
    // A 400-pixel-wide dialog on a 1920-pixel screen gets x = 760; one wider than the screen gets
    // a negative x, so it overhangs both sides equally.
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(window, x, y, width, height, TRUE);
}

void SetItemNumber(HWND control, int32_t value) {
    // Ample: a 32-bit decimal takes at most 12 bytes, sign and terminating zero included.
    char text[256];
    wsprintfA(text, "%d", value);
    SetWindowTextA(control, text);
}

void SpinRadius(HWND dialog, int editId, int32_t* field, int32_t maximum, int32_t minimum,
                int32_t code) {
    char text[kRadiusTextCapacity];
    ReadRadiusText(dialog, editId, text);
    // The step starts from the edit's text, not from the field: with 250 typed, a down arrow makes
    // 249, which is cut to 100, not 99.
    int32_t value = RadiusFromSpin(text, kRadiusTextCapacity, *field, code, maximum, minimum);
    char number[50];
    wsprintfA(number, "%d", value);
    // The edit notifies the dialog of the new text, which applies the same clamp again.
    SetWindowTextA(GetDlgItem(dialog, editId), number);
    *field = value;
}
