// The version block of both shipped files, read back with the system's own calls, against the
// project's version; and orbelune.exe's application manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#ifndef ORBELUNE_VERSION
#error "the test needs the project's version"
#endif

namespace {
struct VersionBlock {
    // VerQueryValueW returns pointers into these bytes, so the block has to outlive whatever is
    // looked up in it.
    std::vector<uint8_t> bytes;
    bool found = false;
};

// Asks for the size first, since the buffer is the caller's to provide. A size of 0 means no
// version information, and found then stays false; it also stays false when the second call fails.
VersionBlock ReadVersionBlock(const wchar_t* file) {
    VersionBlock block;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0)
        return block;
    block.bytes.resize(size);
    block.found = GetFileVersionInfoW(file, 0, size, block.bytes.data()) != 0;
    return block;
}

std::string StringValue(VersionBlock& block, const wchar_t* name) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.bytes.data(), path.c_str(), reinterpret_cast<void**>(&value),
                        &length) ||
        value == nullptr)
        return "<none>";
    std::string text;
    // The reported length can include the terminating zero, so the loop stops at whichever comes
    // first and keeps the zero out of the text.
    for (UINT i = 0; i < length && value[i] != 0; ++i)
        text += value[i] < 0x80 ? static_cast<char>(value[i]) : '?';
    return text;
}

std::string NumericVersion(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}
} // namespace

TEST(VersionInfoTest, BothFilesCarryTheProjectsVersion) {
    const struct {
        const wchar_t* file;
        const char* name;
        DWORD type;
    } files[] = {{L"TUVANEL.dll", "TUVANEL.dll", VFT_DLL},
                 {L"orbelune.exe", "orbelune.exe", VFT_APP}};
    for (const auto& file : files) {
        VersionBlock block = ReadVersionBlock(file.file);
        // The lookups below read from the block's buffer, so the test can't go on without it.
        ASSERT_TRUE(block.found) << file.name << ": no version block";
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The path "\\" names the root of the block, which holds the fixed, numeric part.
        ASSERT_TRUE(
            VerQueryValueW(block.bytes.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // The numeric form has four parts, so the project's version is expected with a final 0.
        // The string values below hold it without that part.
        EXPECT_EQ(NumericVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
                  std::string(ORBELUNE_VERSION) + ".0")
            << file.name;
        EXPECT_EQ(NumericVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
                  std::string(ORBELUNE_VERSION) + ".0")
            << file.name;
        EXPECT_EQ(fixed->dwFileType, file.type) << file.name;
        EXPECT_EQ(StringValue(block, L"FileVersion"), ORBELUNE_VERSION) << file.name;
        EXPECT_EQ(StringValue(block, L"ProductVersion"), ORBELUNE_VERSION) << file.name;
        EXPECT_EQ(StringValue(block, L"ProductName"), "Orbelune") << file.name;
        EXPECT_EQ(StringValue(block, L"OriginalFilename"), file.name);
        // The wording is left open; the value just has to exist.
        EXPECT_NE(StringValue(block, L"FileDescription"), "<none>") << file.name;
        EXPECT_NE(StringValue(block, L"LegalCopyright").find("Copyright"), std::string::npos)
            << file.name;
    }
}

TEST(VersionInfoTest, TheProgramDeclaresItsSystemsControlsDpiAndLongPaths) {
    HMODULE program = LoadLibraryExW(L"orbelune.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << "error " << GetLastError();
    // Type 24 is RT_MANIFEST, and 1 is the name under which a program's own manifest is stored.
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no application manifest";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    // The resource has no terminating zero, so its size is passed along. The text is copied before
    // FreeLibrary, which takes the mapped bytes away.
    std::string manifest(bytes, SizeofResource(program, found));
    FreeLibrary(program);
    // Each part is looked up as plain text, so quotes, spaces and the order of attributes must
    // match exactly.
    for (const char* part : {
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", // 10 and 11
             "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>", // 7
             "<ws2016:dpiAwareness>PerMonitorV2, PerMonitor</ws2016:dpiAwareness>",
             "<ws2016:longPathAware>true</ws2016:longPathAware>",
             "version=\"" ORBELUNE_VERSION ".0\"",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}
