// The host's Windows layer where Windows keeps more than bytes: a replaced file's attributes and
// security, the read-only flag, the private folder's owner-only security, the plug-in's 8-bit
// name of the settings folder, and text on a console.
#include "system/HostSystemWin.h"
#include "system/HostSystem.h"
#include "HostTestSupport.h"
#include "plugin/Plugin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {
// Tests the Windows side of file replacement, private folders, settings folder names and console
// output by asking the system itself for the outcome. The helpers turn security data into plain
// values: a user's SID becomes a byte vector, and a DACL becomes a list of entries plus a
// protected flag, so that results can be compared after the system's buffers are freed. File
// permissions are checked only after a probe file has shown that the system stores them. Tests
// that change process-wide state, the current directory or the console, do so in a fixed order and
// undo it before they end.
const std::string kJapan = "\xe6\x97\xa5\xe6\x9c\xac";

// Goes through the wide call, so the UTF-8 path does not depend on the process code page. A
// missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set and would pass a test for a
// single flag.
DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(WideFromUtf8(path).c_str());
}

std::vector<uint8_t> CurrentUserSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // This first call is expected to fail: with no buffer it only reports the size needed, which
    // the second call then uses.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    CloseHandle(token);
    // The SID pointer leads into buffer, so its bytes are copied out before the function returns
    // and the buffer goes away.
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const uint8_t* bytes = static_cast<const uint8_t*>(sid);
    return std::vector<uint8_t>(bytes, bytes + GetLengthSid(sid));
}

// The DACL's access-allowed entries as (SID bytes, mask, flags); `isProtected` from its control.
struct AllowedEntry {
    std::vector<uint8_t> sid;
    DWORD mask;
    BYTE flags;
};
// Copies the entries out of the DACL, so the result stays valid once the descriptor is freed.
// Callers rely on the number of entries as much as on their contents.
std::vector<AllowedEntry> EntriesOfDescriptor(PSECURITY_DESCRIPTOR descriptor, PACL dacl,
                                              int* isProtected) {
    std::vector<AllowedEntry> entries;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    *isProtected = (control & SE_DACL_PROTECTED) != 0;
    // A null DACL yields no entries. Windows reads one as full access for everybody, so it must
    // not pass for a restricted list; the callers' demand for exactly one entry rejects it.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        GetAce(dacl, i, reinterpret_cast<void**>(&header));
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            // Another kind of entry is kept as a placeholder with no SID and a zero mask. One
            // allowed entry beside one denied entry thus counts as two and fails a check for a
            // single entry.
            entries.push_back({{}, 0, header->AceFlags});
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        // SidStart is just the first DWORD of a SID that runs on past the structure, so its real
        // length has to come from GetLengthSid.
        PSID sid = &allowed->SidStart;
        const uint8_t* bytes = static_cast<const uint8_t*>(sid);
        entries.push_back({std::vector<uint8_t>(bytes, bytes + GetLengthSid(sid)), allowed->Mask,
                           header->AceFlags});
    }
    return entries;
}

std::vector<AllowedEntry> AllowedEntriesOf(const std::string& path, int* isProtected) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = WideFromUtf8(path);
    DWORD result = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, &dacl, nullptr, &descriptor);
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    // On failure isProtected is left as the caller set it, so the flag means something only
    // together with the entry count.
    if (result != ERROR_SUCCESS)
        return {};
    // dacl points into descriptor, so the entries must be read before LocalFree.
    std::vector<AllowedEntry> entries = EntriesOfDescriptor(descriptor, dacl, isProtected);
    LocalFree(descriptor);
    return entries;
}

// Gives path a protected DACL with one entry for this user.
void SetOwnerOnlyAccess(const std::string& path, DWORD mask) {
    std::vector<uint8_t> user = CurrentUserSid();
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = mask;
    access.grfAccessMode = SET_ACCESS;
    // With this form ptstrName is taken as a pointer to a SID, not as text; user must therefore
    // live until SetEntriesInAclW has built the list.
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(user.data());
    PACL acl = nullptr;
    // The null old list makes the new one start empty, so the single entry is all it holds.
    ASSERT_EQ(SetEntriesInAclW(1, &access, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring name = WideFromUtf8(path);
    // The protected flag keeps the parent folder's inheritable entries out. Without it they would
    // be added to the file's list, and the checks for one entry would fail.
    EXPECT_EQ(SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(acl);
}

// Windows keeps a file's security descriptor; Wine accepts one and forgets it, deriving the
// DACL from the Unix permissions instead. What cannot be stored cannot be checked.
bool SystemKeepsFileSecurity(const std::string& folder) {
    // The name is appended directly, so folder must end in a separator.
    std::string probe = folder + "security-probe";
    WriteFileBytesAt(probe, {0});
    SetOwnerOnlyAccess(probe, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE);
    int isProtected = 0;
    // The order matters: the call fills isProtected, and && reads it only afterwards. Both
    // conditions are needed, since a DACL made up from other permissions might meet one of them.
    bool kept = AllowedEntriesOf(probe, &isProtected).size() == 1 && isProtected;
    DeleteFileW(WideFromUtf8(probe).c_str());
    return kept;
}
} // namespace

TEST(HostSystemWinTest, AReplacedFileKeepsItsAttributes) {
    TemporaryFolder folder;
    std::string target = folder.directory + "kept.png";
    ASSERT_TRUE(IsDone(ReplaceFileContents(target, {1, 2, 3})));
    ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(target).c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(IsDone(ReplaceFileContents(target, {4, 5})));
    EXPECT_TRUE(AttributesOf(target) & FILE_ATTRIBUTE_HIDDEN);
    // Two bytes after three also shows that no tail of the longer old contents remains.
    EXPECT_EQ(ReadFileBytesAt(target), (std::vector<uint8_t>{4, 5}));
}

TEST(HostSystemWinTest, AReadOnlyFileIsRefusedAndKept) {
    TemporaryFolder folder;
    std::string target = folder.directory + "locked.png";
    ASSERT_TRUE(IsDone(ReplaceFileContents(target, {1, 2, 3})));
    ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(target).c_str(), FILE_ATTRIBUTE_READONLY));
    HostStatus refused = ReplaceFileContents(target, {4, 5});
    EXPECT_FALSE(StatusIsDone(refused));
    EXPECT_EQ(refused.reason, "the file is read-only");
    EXPECT_EQ(ReadFileBytesAt(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(AttributesOf(target) & FILE_ATTRIBUTE_READONLY);
    // Windows refuses to delete a file marked read-only, so the flag is cleared once it has been
    // checked.
    SetFileAttributesW(WideFromUtf8(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.directory),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
}

TEST(HostSystemWinTest, RelativeNamesAreReplacedThroughFullPaths) {
    TemporaryFolder folder;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(folder.directory).c_str()));
    // The current directory belongs to the whole process. These checks are EXPECT, not ASSERT, so
    // a failure still reaches the line that restores it.
    EXPECT_TRUE(IsDone(ReplaceFileContents("relative.png", {1})));
    EXPECT_TRUE(IsDone(ReplaceFileContents("relative.png", {2, 3})));
    EXPECT_TRUE(IsDone(ReplaceFileContents(".\\relative.png", {4, 5, 6})));
    SetCurrentDirectoryW(previous);
    // Reading by full path shows that the plain and the ".\" spelling reached the same file: the
    // third contents are there.
    EXPECT_EQ(ReadFileBytesAt(folder.directory + "relative.png"), (std::vector<uint8_t>{4, 5, 6}));
}

TEST(HostSystemWinTest, TheReplacedFilesPermissionsAreKept) {
    TemporaryFolder folder;
    if (!SystemKeepsFileSecurity(folder.directory))
        GTEST_SKIP() << "this system does not keep the security descriptors of files";
    std::string target = folder.directory + "private.png";
    ASSERT_TRUE(IsDone(ReplaceFileContents(target, {1, 2, 3})));
    SetOwnerOnlyAccess(target, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE);
    int isProtected = 0;
    std::vector<AllowedEntry> before = AllowedEntriesOf(target, &isProtected);
    // Guards before[0] below and confirms that the restriction took hold before the replacement is
    // judged.
    ASSERT_EQ(before.size(), 1u);
    ASSERT_TRUE(IsDone(ReplaceFileContents(target, {4, 5})));
    std::vector<AllowedEntry> after = AllowedEntriesOf(target, &isProtected);
    EXPECT_EQ(isProtected, 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].sid, CurrentUserSid());
    // Compared with the mask read back earlier rather than the one requested, so only a change
    // made by the replacement counts.
    EXPECT_EQ(after[0].mask, before[0].mask);
}

TEST(HostSystemWinTest, ThePrivateFolderAdmitsOnlyThisUser) {
    // What the folder is created with, on every system.
    OwnerOnlySecurity security;
    ASSERT_TRUE(MakeOwnerOnlySecurity(&security));
    EXPECT_TRUE(IsValidSecurityDescriptor(&security.descriptor));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(&security.descriptor, &present, &dacl, &defaulted));
    // An absent or null DACL would grant access to everybody, so both must be ruled out before the
    // entries are looked at.
    ASSERT_TRUE(present && dacl != nullptr);
    const std::vector<uint8_t> user = CurrentUserSid();
    int isProtected = 0;
    for (const std::vector<AllowedEntry>& entries :
         {EntriesOfDescriptor(&security.descriptor, dacl, &isProtected)}) {
        EXPECT_EQ(isProtected, 1) << "nothing inherited from the temporary folder";
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].sid, user);
        EXPECT_EQ(entries[0].mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        // Both flags together pass the entry on to files and to subfolders created inside the
        // folder.
        EXPECT_EQ(entries[0].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    }
    // The attributes point at the descriptor in the same object, so a copy of the structure would
    // still refer to the original's descriptor.
    EXPECT_EQ(security.attributes.lpSecurityDescriptor, &security.descriptor);

    std::string folder;
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&folder)));
    TemporaryFolder probe;
    if (SystemKeepsFileSecurity(probe.directory)) {
        std::vector<AllowedEntry> entries = AllowedEntriesOf(folder, &isProtected);
        EXPECT_EQ(isProtected, 1);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].sid, user);
        EXPECT_EQ(entries[0].mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    }
    EXPECT_TRUE(RemoveFolderPath(folder));
}

TEST(HostSystemWinTest, ThePluginGetsTheSettingsFolderInItsCodePage) {
    TemporaryFolder base;
    // "Réglages" fits the Western code pages; Japanese letters fit none of them.
    std::string western = base.directory + "R\xc3\xa9glages\\";
    std::string japanese = base.directory + kJapan + " settings\\";
    ASSERT_TRUE(IsDone(CreateFolderPath(western)));
    ASSERT_TRUE(IsDone(CreateFolderPath(japanese)));
    for (const std::string& directory : {western, japanese}) {
        std::string text;
        HostStatus named = PluginDirectoryText(directory, &text);
        ASSERT_TRUE(StatusIsDone(named)) << named.reason;
        // Whatever the form, the plug-in's own 8-bit calls reach the folder through it.
        DWORD attributes = GetFileAttributesA(text.c_str());
        // Checked apart from the directory bit, because the failure value has that bit set too.
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << text;
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << text;
        EXPECT_EQ(text.back(), '\\');
        // A question mark stands in for characters a code page lacks and cannot occur in a Windows
        // file name, so finding one means the name was damaged. With UTF-8 as the code page
        // nothing needs replacing.
        if (GetACP() != CP_UTF8 && directory == japanese)
            EXPECT_EQ(text.find('?'), std::string::npos) << text;
    }
    // A folder that does not exist has no short name either.
    std::string missing = base.directory + kJapan + " missing\\";
    std::string text;
    // A UTF-8 code page can express the name, so this refusal is expected only under other code
    // pages.
    if (GetACP() != CP_UTF8) {
        HostStatus named = PluginDirectoryText(missing, &text);
        EXPECT_FALSE(StatusIsDone(named));
        EXPECT_NE(named.reason.find("cannot be named in the plug-in's code page"),
                  std::string::npos)
            << named.reason;
    }
}

TEST(HostSystemWinTest, TextOnAConsoleIsWrittenAsUtf16) {
    // A console of this process's own, read back cell by cell.
    FreeConsole();
    // A process can be attached to one console at a time, so the inherited one is released before
    // this call.
    if (!AllocConsole())
        GTEST_SKIP() << "no console can be made here (error " << GetLastError() << ")";
    // CONOUT$ opens the console's screen buffer even when standard output is redirected. Read
    // access is needed to fetch the characters again.
    HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO information;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &information));
    // Taken before printing, since the output moves the cursor.
    COORD start = information.dwCursorPosition;
    // Ownership passes from the handle to the descriptor and then to the stream, so the fclose
    // below closes all three and no CloseHandle may follow.
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(output), _O_WRONLY);
    std::FILE* stream = _fdopen(descriptor, "w");
    ASSERT_NE(stream, nullptr);
    PrintText(stream, "Caf\xc3\xa9 " + kJapan);
    std::fflush(stream);
    wchar_t cells[16] = {};
    DWORD read = 0;
    // Seven is the length in UTF-16 units: five for "Café " and one for each Japanese letter,
    // against twelve bytes in UTF-8.
    ASSERT_TRUE(ReadConsoleOutputCharacterW(output, cells, 7, start, &read));
    EXPECT_EQ(std::wstring(cells, read), std::wstring(L"Caf\u00e9 \u65e5\u672c"));
    std::fclose(stream);
    FreeConsole();
}
