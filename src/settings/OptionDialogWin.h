// The options dialog built from the template IDD_OPTIONS ("mscdlg"): its procedure, which edits
// g_settings in place while the dialog is open, and the small control routines it uses. Run by
// FilterOption.
#pragma once

#include <windows.h>

#include <cstdint>

// Handles WM_INITDIALOG, WM_COMMAND, WM_SYSCOMMAND, WM_HSCROLL and WM_VSCROLL and returns 0 for
// every message, so the dialog manager keeps its default handling and sets no initial focus.
// Ends the dialog with 1 on OK, with 0 on Cancel and on the close box.
INT_PTR CALLBACK OptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the window, keeping its size, to the centre of the screen and repaints it.
void CenterDialog(HWND window);

// Sets the control's text to the decimal form of value.
void SetItemNumber(HWND control, int32_t value);

// One up-down notification `code` for the number in edit `editId`: steps it, clamps it into
// minimum ... maximum, writes it back into the edit and stores it in *field.
void SpinRadius(HWND dialog, int editId, int32_t* field, int32_t maximum, int32_t minimum,
                int32_t code);
