// Windows-only helpers shared by the host's Windows files: UTF-8 and UTF-16 names, the form of a
// path the wide file functions take, and the system's own text for an error code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// UTF-16 from UTF-8 and back (invalid sequences become U+FFFD).
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text, size_t length);
std::string Utf8FromWide(const std::wstring& text);

// The path as the wide file functions take it: UTF-16, and, when it is too long for the classic
// limit of MAX_PATH, made absolute in the "\\?\" form that has no such limit.
std::wstring WideSystemPath(const std::string& path);

// The absolute form of a path (GetFullPathNameW), in the "\\?\" form when long. Empty when the
// system cannot make it.
std::wstring WideFullPath(const std::string& path);

// FormatMessageW's text for `error` without its trailing full stop and line break; empty when
// the system has none.
std::string SystemMessageText(DWORD error);

// A security descriptor granting this user, and no one else, full access to a folder and to
// everything created in it, with inherited permissions blocked: the host's private folder.
struct OwnerOnlySecurity {
    std::vector<BYTE> user;
    std::vector<BYTE> acl;
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes; // for CreateDirectoryW
};
int MakeOwnerOnlySecurity(OwnerOnlySecurity* security);
