// The module's resources read back from the built TUVANEL.dll: the dialog template "mscdlg"
// byte by byte, and the string table block that holds the title and nothing else; and the names
// the code reaches them by, from the resource header.
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Works out to 0x0409: primary language 0x09 with sublanguage 1 in the bits above the tenth.
// ReadResource asks for it, and the tests also expect it to be the one language listed.
constexpr WORD kEnglishUnitedStates = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// A reader over a resource's bytes that never steps past its end.
struct ResourceReader {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    // Stays set once a read has been refused, so a test can make a whole run of reads and check it
    // once at the end.
    bool overrun = false;

    // Takes two bytes and moves on, or refuses and stays put. With size 5 and at 4, 4 + 2 is past
    // 5, so it returns 0, sets overrun and leaves at at 4.
    uint16_t Word() {
        if (at + 2 > size) {
            overrun = true;
            return 0;
        }
        uint16_t value;
        // Copying avoids reading through a cast pointer, which would depend on the alignment of
        // the bytes.
        std::memcpy(&value, bytes + at, 2);
        at += 2;
        return value;
    }
    uint32_t DoubleWord() {
        // The low word needs its own statement, because the two operands of | may be evaluated in
        // either order. Words 0x0002 and 0x9000 give 0x90000002.
        uint32_t low = Word();
        return low | uint32_t{Word()} << 16;
    }
    int16_t Short() {
        return static_cast<int16_t>(Word());
    }
    // A zero-terminated UTF-16 string of ASCII characters.
    std::string String() {
        std::string text;
        // A refused read yields 0, so a string with no terminator ends here as well.
        for (uint16_t c = Word(); c != 0 && !overrun; c = Word())
            text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    // A name or an ordinal: 0xFFFF and a number, or a string; ordinals come back as "#n".
    std::string NameOrOrdinal() {
        // Looks ahead without moving, because a string must still be read from its first word. The
        // size test comes first and guards the two indexed bytes.
        if (at + 2 <= size && bytes[at] == 0xFF && bytes[at + 1] == 0xFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return String();
    }
    void AlignToDoubleWord() {
        // Rounds up to a multiple of four, counted from the start of the resource: 78 becomes 80,
        // and 80 stays 80. The result may lie past the end; the next read then reports it.
        at = (at + 3) & ~size_t{3};
    }
};

// The predefined control classes by name, whichever way the template stores them.
std::string ControlClassName(std::string stored) {
    // The keys have the "#n" form that NameOrOrdinal gives to ordinals, here 0x80 to 0x85 in
    // decimal.
    const char* ordinals[][2] = {{"#128", "button"},  {"#129", "edit"},      {"#130", "static"},
                                 {"#131", "listbox"}, {"#132", "scrollbar"}, {"#133", "combobox"}};
    for (const auto& ordinal : ordinals) {
        if (stored == ordinal[0])
            return ordinal[1];
    }
    // Window class names don't depend on case, so "Button" and "#128" both end up as "button". The
    // cast to unsigned char keeps tolower within the values it accepts.
    for (char& c : stored)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return stored;
}

// Lists the languages a resource exists in; the list is empty when there is no such resource. The
// callback can't capture, so the vector's address travels through the parameter, and TRUE keeps
// the enumeration going.
std::vector<WORD> ResourceLanguages(HMODULE module, LPCSTR type, LPCSTR name) {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(
        module, type, name,
        [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR parameter) -> BOOL {
            reinterpret_cast<std::vector<WORD>*>(parameter)->push_back(language);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// Gives null bytes and size 0 when the resource is not found, so callers check bytes first. The
// bytes belong to the loaded module and must not be read after FreeLibrary.
ResourceReader ReadResource(HMODULE module, LPCSTR type, LPCSTR name) {
    HRSRC found = FindResourceExA(module, type, name, kEnglishUnitedStates);
    if (found == nullptr)
        return {nullptr, 0};
    HGLOBAL loaded = LoadResource(module, found);
    return {static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(module, found)};
}

class ModuleResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // As a data file the module is mapped without running its entry point or loading its
        // imports; its resources can still be read.
        module = LoadLibraryExA("TUVANEL.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        // TearDown runs even after a failed SetUp, when there is no module to free.
        if (module != nullptr)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};
} // namespace

// Walks the template from front to back. Each read moves the reader on, so the checks must stay in
// the order of the stored fields.
TEST_F(ModuleResourcesTest, DialogTemplateHoldsExactlyTheOptionsDialog) {
    EXPECT_EQ(ResourceLanguages(module, RT_DIALOG, "mscdlg"),
              std::vector<WORD>{kEnglishUnitedStates});
    ResourceReader reader = ReadResource(module, RT_DIALOG, "mscdlg");
    ASSERT_NE(reader.bytes, nullptr) << "no English (United States) template named mscdlg";

    // An extended template would begin with 0xFFFF0001 instead of a style, so this comparison
    // tells the two formats apart too.
    const uint32_t dialogStyle =
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    EXPECT_EQ(reader.DoubleWord(), dialogStyle) << "a classic template with these styles";
    EXPECT_EQ(reader.DoubleWord(), 0u) << "extended styles";
    // The count comes before the position in the template, so it is kept until the table below can
    // be compared with it.
    const uint16_t count = reader.Word();
    EXPECT_EQ(reader.Short(), 78);
    EXPECT_EQ(reader.Short(), 16);
    EXPECT_EQ(reader.Short(), 147);
    EXPECT_EQ(reader.Short(), 100);
    EXPECT_EQ(reader.NameOrOrdinal(), "") << "menu";
    EXPECT_EQ(reader.NameOrOrdinal(), "") << "window class";
    EXPECT_EQ(reader.String(), "Orbelune");
    // The font size and the typeface follow the title because the style contains DS_SETFONT.
    EXPECT_EQ(reader.Word(), 10) << "font size";
    EXPECT_EQ(reader.String(), "Arial");

    const uint32_t shown = WS_CHILD | WS_VISIBLE;
    const uint32_t label = shown | SS_LEFT | WS_GROUP;
    const uint32_t horizontal = shown | SBS_HORZ;
    const uint32_t push = shown | BS_PUSHBUTTON | WS_TABSTOP;
    // In template order, with positions and sizes in dialog units. This order also decides the tab
    // order.
    const struct {
        int16_t id;
        const char* windowClass;
        const char* text;
        int16_t x, y, width, height;
        uint32_t style;
    } controls[] = {
        {-1, "static", "&Radius", 4, 4, 24, 8, label},
        {100, "edit", "", 34, 2, 32, 12, shown | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {102, "scrollbar", "", 66, 2, 6, 12, shown | SBS_VERT},
        {-1, "static", "Pixels", 74, 4, 34, 8, label},
        {-1, "static", "Blur", 4, 34, 24, 8, label},
        {110, "scrollbar", "", 34, 34, 86, 8, horizontal},
        {115, "static", "0", 122, 34, 34, 8, label},
        {-1, "static", "Tone", 4, 46, 24, 8, label},
        {111, "scrollbar", "", 34, 46, 86, 8, horizontal},
        {116, "static", "1", 122, 46, 34, 8, label},
        {-1, "static", "Degree", 4, 58, 24, 8, label},
        {120, "scrollbar", "", 34, 58, 86, 8, horizontal},
        {121, "static", "1", 122, 58, 34, 8, label},
        {1, "button", "OK", 54, 82, 40, 12, push},
        {2, "button", "Cancel", 96, 82, 40, 12, push},
    };
    // The loop reads one stored control per row, so a different count has to stop the test here.
    ASSERT_EQ(count, std::size(controls));
    for (const auto& control : controls) {
        SCOPED_TRACE(std::to_string(control.id) + " " + control.text);
        // Each control starts on a four-byte boundary, while the strings before it can end on any
        // even offset.
        reader.AlignToDoubleWord();
        EXPECT_EQ(reader.DoubleWord(), control.style);
        EXPECT_EQ(reader.DoubleWord(), 0u) << "extended styles";
        EXPECT_EQ(reader.Short(), control.x);
        EXPECT_EQ(reader.Short(), control.y);
        EXPECT_EQ(reader.Short(), control.width);
        EXPECT_EQ(reader.Short(), control.height);
        // The template stores the label's id as 0xFFFF, which becomes -1 as a signed word.
        EXPECT_EQ(static_cast<int16_t>(reader.Word()), control.id);
        EXPECT_EQ(ControlClassName(reader.NameOrOrdinal()), control.windowClass);
        EXPECT_EQ(reader.NameOrOrdinal(), control.text);
        // A length of zero means that no extra bytes lie before the next control.
        EXPECT_EQ(reader.Word(), 0) << "creation data";
    }
    EXPECT_FALSE(reader.overrun);
    EXPECT_EQ(reader.at, reader.size) << "bytes after the last control";
}

TEST_F(ModuleResourcesTest, StringBlockHoldsOnlyTheTitle) {
    // Strings 96 ... 111 form block 7; the block is 16 counted UTF-16 strings.
    LPCSTR block = MAKEINTRESOURCEA(100 / 16 + 1);
    EXPECT_EQ(ResourceLanguages(module, RT_STRING, block), std::vector<WORD>{kEnglishUnitedStates});
    ResourceReader reader = ReadResource(module, RT_STRING, block);
    ASSERT_NE(reader.bytes, nullptr);
    // Each id has a length word even when its string is empty, so all 16 must be read in order to
    // reach 100, the fifth.
    for (int id = 96; id <= 111; ++id) {
        SCOPED_TRACE(id);
        uint16_t length = reader.Word();
        std::string text;
        // The strings have no terminator; the length counts their UTF-16 units.
        for (uint16_t i = 0; i < length; ++i)
            text += static_cast<char>(reader.Word());
        EXPECT_EQ(text, id == 100 ? "Orbelune" : "");
    }
    EXPECT_FALSE(reader.overrun);

    // And no other string anywhere in the module.
    std::vector<std::string> blocks;
    EnumResourceNamesA(
        module, RT_STRING,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR parameter) -> BOOL {
            // A numbered name carries its number in the pointer itself and must not be read as
            // text; block 7 becomes "7".
            reinterpret_cast<std::vector<std::string>*>(parameter)->push_back(
                IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&blocks));
    EXPECT_EQ(blocks, std::vector<std::string>{"7"});
}

TEST(ResourceNamesTest, TheHeaderNamesWhatTheTemplateAndTheStringTableHold) {
    // The numbers here are the template's; the header must give the code the same ones.
    EXPECT_STREQ(IDD_OPTIONS_NAME, "mscdlg");
    EXPECT_EQ(IDS_TITLE, 100);
    EXPECT_STREQ(ORBELUNE_TITLE, "Orbelune");
    // The two lists match by position. The comparison runs for the length of ids, so expected
    // needs at least as many entries.
    const int ids[] = {IDC_LABEL,      IDC_RADIUS_EDIT, IDC_RADIUS_ARROWS,
                       IDC_BLUR_BAR,   IDC_BLUR_VALUE,  IDC_TONE_BAR,
                       IDC_TONE_VALUE, IDC_DEGREE_BAR,  IDC_DEGREE_VALUE};
    const int expected[] = {-1, 100, 102, 110, 115, 111, 116, 120, 121};
    EXPECT_TRUE(std::equal(std::begin(ids), std::end(ids), std::begin(expected)));
}
