// The names the module's resources are known by: the options dialog's template and its controls,
// and the title in the string table. Shared by TUVANEL.rc, the dialog procedure, the title code,
// the built-in filter of the native host and the tests; plain defines, so the resource compiler
// reads it too.
#ifndef ORBELUNE_RESOURCE_H
#define ORBELUNE_RESOURCE_H

// The dialog template, stored by name (the resource compiler keeps it in upper case; lookups by
// name ignore case). A bare word for the resource script; the string form is below.
#define IDD_OPTIONS mscdlg

// Labels and units: static texts the dialog never addresses.
#define IDC_LABEL (-1)
// The radius: typed into the edit, stepped with the arrows beside it.
#define IDC_RADIUS_EDIT 100
#define IDC_RADIUS_ARROWS 102
// The three sliders and the static texts showing their values.
#define IDC_BLUR_BAR 110
#define IDC_TONE_BAR 111
#define IDC_DEGREE_BAR 120
#define IDC_BLUR_VALUE 115
#define IDC_TONE_VALUE 116
#define IDC_DEGREE_VALUE 121
// OK and Cancel are the system's IDOK (1) and IDCANCEL (2).

// The title: string 100 of the string table, also the dialog's caption.
#define IDS_TITLE 100
#define ORBELUNE_TITLE "Orbelune"

#if !defined(RC_INVOKED)
#define ORBELUNE_RESOURCE_STRING_OF(word) #word
#define ORBELUNE_RESOURCE_STRING(word) ORBELUNE_RESOURCE_STRING_OF(word)
// "mscdlg", the name DialogBoxParamA and FindResourceA are given.
#define IDD_OPTIONS_NAME ORBELUNE_RESOURCE_STRING(IDD_OPTIONS)
#endif

#endif
