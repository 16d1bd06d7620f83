// Windows-only helpers shared by the host's Windows files: the system's own text for an error
// code, for messages that name what went wrong.
#pragma once

#include <windows.h>

#include <string>

// FormatMessageA's text for `error` without its trailing full stop and line break; empty when
// the system has none.
std::string SystemMessageText(DWORD error);
