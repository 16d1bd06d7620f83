// The options dialog as a host opens it: FilterOption through the real module's export, the
// dialog driven from a helper thread with window messages, then the settings file read back.
#include "res/resource.h"
#include "support/ModalDriverWin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {
// The controls by their names in the resource header; the template test below checks the
// numbers themselves.
constexpr int kRadiusEdit = IDC_RADIUS_EDIT;
// A narrow vertical scroll bar that serves as the up and down arrows of the radius; it reports to
// the dialog with WM_VSCROLL.
constexpr int kRadiusArrows = IDC_RADIUS_ARROWS;
constexpr int kBlurBar = IDC_BLUR_BAR;
constexpr int kToneBar = IDC_TONE_BAR;
constexpr int kDegreeBar = IDC_DEGREE_BAR;
// The static texts to the right of the bars, which show the current values as numbers.
constexpr int kBlurText = IDC_BLUR_VALUE;
constexpr int kToneText = IDC_TONE_VALUE;
constexpr int kDegreeText = IDC_DEGREE_VALUE;

// Asks the control itself, which keeps its position within its range. For a value out of range
// this differs from the number displayed: a tone of 250 shows as "250" with the bar at 100.
int BarPosition(HWND dialog, int id) {
    return static_cast<int>(SendMessageA(GetDlgItem(dialog, id), SBM_GETPOS, 0, 0));
}

// The bar writes both ends through the pointers, so a caller can preset values that no bar would
// report.
void BarRange(HWND dialog, int id, int* minimum, int* maximum) {
    SendMessageA(GetDlgItem(dialog, id), SBM_GETRANGE, reinterpret_cast<WPARAM>(minimum),
                 reinterpret_cast<LPARAM>(maximum));
}

// Sends the dialog what a horizontal bar sends its parent: the code in the low word, the thumb
// position in the high word, and the bar's handle. The bar itself isn't touched, so any movement
// seen afterwards is the dialog's doing. The high word keeps 16 bits, so 40000 reads as -25536
// when taken as signed.
void Slide(HWND dialog, int id, int code, int thumb = 0) {
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(code, thumb),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The vertical counterpart of Slide, fixed to the radius arrows. Line steps need no thumb
// position, so the high word is 0.
void Spin(HWND dialog, int code) {
    SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(code, 0),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kRadiusArrows)));
}

// Replaces the text in one go, past the edit's handling of keys; TypeIntoRadius takes the other
// way in.
void SetRadiusText(HWND dialog, const char* text) {
    SendMessageA(GetDlgItem(dialog, kRadiusEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Keys as the edit receives them from the keyboard, after selecting its whole text.
void TypeIntoRadius(HWND dialog, const std::string& keys) {
    HWND edit = GetDlgItem(dialog, kRadiusEdit);
    // With everything selected, the first key replaces the old text instead of adding to it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // The cast keeps a character above 0x7F from being extended to a negative number. The last
    // argument is a repeat count of 1.
    for (char key : keys)
        SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(key), 1);
}

// What a push button sends its dialog when it is clicked. (BM_CLICK would first move the
// keyboard focus, which Wine on a display without a window manager takes seconds to do.)
void Click(HWND dialog, int id) {
    // SendMessage returns after the dialog has handled the command, so the lines after a Click can
    // rely on that.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Gives each test a freshly loaded module and a temporary folder of its own, so no settings file
// is there until a test writes one.
class OptionDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin = LoadPluginModule("TUVANEL.dll");
        ASSERT_NE(plugin.module, nullptr) << "error " << GetLastError();
        ASSERT_NE(plugin.option, nullptr);
        // Names are appended without a separator, so the directory must already end in a
        // backslash.
        path = folder.directory + "tuvanel.dat";
    }
    void TearDown() override {
        // Also reached when SetUp stopped at a module that didn't load.
        if (plugin.module != nullptr)
            FreeLibrary(plugin.module);
    }
    // Opens the dialog through FilterOption and drives it; the dialog must show.
    void Open(const std::function<void(HWND)>& drive, HWND parent = nullptr) {
        // "#32770" is the system's class for dialogs. The drive function has to end the dialog,
        // because the call to the export returns only then. The result is 1 for Cancel as well as
        // for OK; a failed save gives 0, so the test for that calls RunModalWindow itself.
        ModalRun run = RunModalWindow(
            "#32770", "Orbelune", [&] { return plugin.option(parent, folder.directory.c_str()); },
            drive);
        EXPECT_TRUE(run.found) << "the dialog did not show";
        EXPECT_EQ(run.result, 1);
    }
    void WriteSettings(const ReliefSettings& settings) {
        WriteFileBytesAt(path, EncodeSettings(settings));
    }
    // A missing file reads as an empty vector, which can't equal an encoded record, so the
    // comparison fails with a plain message.
    std::vector<uint8_t> Saved() {
        return FileExistsAt(path) ? ReadFileBytesAt(path) : std::vector<uint8_t>{};
    }
    PluginModule plugin = {};
    TemporaryFolder folder;
    std::string path;
};
} // namespace

TEST_F(OptionDialogTest, OpensWithTheDefaultsCentredAndOwnedByTheHostWindow) {
    // The host stands near the top left corner of the screen, so a dialog centred on its owner
    // would not pass the checks for the middle of the screen.
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    Open(
        [&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, kRadiusEdit), "36");
            EXPECT_EQ(ItemText(dialog, kBlurText), "1");
            EXPECT_EQ(ItemText(dialog, kToneText), "80");
            EXPECT_EQ(ItemText(dialog, kDegreeText), "60");
            const struct {
                int id;
                int maximum;
                int position;
            } bars[] = {{kBlurBar, 10, 1}, {kToneBar, 100, 80}, {kDegreeBar, 359, 60}};
            for (const auto& bar : bars) {
                // Both start at -1, so a range that was never written can't pass for a minimum of
                // 0.
                int minimum = -1, maximum = -1;
                BarRange(dialog, bar.id, &minimum, &maximum);
                EXPECT_EQ(minimum, 0) << bar.id;
                EXPECT_EQ(maximum, bar.maximum) << bar.id;
                EXPECT_EQ(BarPosition(dialog, bar.id), bar.position) << bar.id;
            }

            RECT rect;
            ASSERT_TRUE(GetWindowRect(dialog, &rect));
            int width = rect.right - rect.left;
            int height = rect.bottom - rect.top;
            // Whole-number division, as in the expected position: 301 pixels on a screen 1920 wide
            // leave 1619, and half of that is 809.
            EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
            EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);

            EXPECT_EQ(GetWindow(dialog, GW_OWNER), host);
            // A modal dialog disables its owner while it is up. The check after Open makes sure
            // the host gets its input back.
            EXPECT_FALSE(IsWindowEnabled(host)) << "the dialog is not modal to the host";
            Click(dialog, IDCANCEL);
        },
        host);
    EXPECT_TRUE(IsWindowEnabled(host));
    // The dialog showed the defaults, and Cancel must not turn them into a file.
    EXPECT_FALSE(FileExistsAt(path));
    DestroyWindow(host);
}

TEST_F(OptionDialogTest, ControlsStandWhereTheTemplatePutsThem) {
    Open([](HWND dialog) {
        RECT client;
        GetClientRect(dialog, &client);
        // The dialog's size in template units. MapDialogRect turns them into pixels by the
        // dialog's font, so the test holds for whatever font metrics the system has.
        RECT size = {0, 0, 147, 100};
        MapDialogRect(dialog, &size);
        // The client area is compared because the template's size leaves out the caption and the
        // frame.
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);

        // In the template's order, which the child windows are expected to follow. The texts are
        // those after loading, so the blur display reads "1" although the template holds "0".
        const struct {
            int id;
            const char* windowClass;
            const char* text;
            RECT units; // x, y, width, height, each converted to pixels on its own
        } controls[] = {
            {-1, "Static", "&Radius", {4, 4, 24, 8}},  {100, "Edit", "36", {34, 2, 32, 12}},
            {102, "ScrollBar", "", {66, 2, 6, 12}},    {-1, "Static", "Pixels", {74, 4, 34, 8}},
            {-1, "Static", "Blur", {4, 34, 24, 8}},    {110, "ScrollBar", "", {34, 34, 86, 8}},
            {115, "Static", "1", {122, 34, 34, 8}},    {-1, "Static", "Tone", {4, 46, 24, 8}},
            {111, "ScrollBar", "", {34, 46, 86, 8}},   {116, "Static", "80", {122, 46, 34, 8}},
            {-1, "Static", "Degree", {4, 58, 24, 8}},  {120, "ScrollBar", "", {34, 58, 86, 8}},
            {121, "Static", "60", {122, 58, 34, 8}},   {1, "Button", "OK", {54, 82, 40, 12}},
            {2, "Button", "Cancel", {96, 82, 40, 12}},
        };
        std::vector<HWND> children = ChildWindows(dialog);
        // The loop indexes the table by child, so the two must be equally long.
        ASSERT_EQ(children.size(), std::size(controls));
        for (size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(controls[i].text);
            HWND child = children[i];
            // An id of -1 is a 16-bit 0xFFFF in the template and may come back as 65535; the cast
            // makes both -1.
            EXPECT_EQ(static_cast<int16_t>(GetDlgCtrlID(child)), controls[i].id);
            EXPECT_EQ(WindowClassName(child), controls[i].windowClass);
            EXPECT_EQ(WindowText(child), controls[i].text);
            RECT expected = controls[i].units;
            MapDialogRect(dialog, &expected);
            RECT actual;
            GetWindowRect(child, &actual);
            // GetWindowRect answers in screen coordinates. Mapping both corners brings them into
            // the dialog's client area, where the template's positions count.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            // In expected, right and bottom hold the width and the height, so the window's edges
            // are subtracted first.
            EXPECT_EQ(actual.right - actual.left, expected.right);
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
        }

        // Tab and shift-tab reach the edit and the two buttons only.
        HWND edit = GetDlgItem(dialog, kRadiusEdit);
        HWND ok = GetDlgItem(dialog, IDOK);
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        EXPECT_EQ(GetNextDlgTabItem(dialog, edit, FALSE), ok);
        EXPECT_EQ(GetNextDlgTabItem(dialog, ok, FALSE), cancel);
        // Tab wraps round from the last stop to the first. With TRUE below the search runs
        // backwards, so from the edit it wraps to Cancel.
        EXPECT_EQ(GetNextDlgTabItem(dialog, cancel, FALSE), edit);
        EXPECT_EQ(GetNextDlgTabItem(dialog, edit, TRUE), cancel);
        Click(dialog, IDCANCEL);
    });
}

TEST_F(OptionDialogTest, OkAndTheEnterKeyWriteExactlyTwentyBytesEvenWhenNothingChanged) {
    const ReliefSettings stored = {10, -4, 50, 3, 270};
    // Thirteen filler bytes follow the record. They must be gone after OK, so a save that merely
    // overwrote the first twenty would fail.
    std::vector<uint8_t> longer = EncodeSettings(stored);
    longer.resize(33, 0xAB);
    const struct {
        const char* name;
        std::vector<uint8_t> before; // empty: no file
        ReliefSettings saved;
    } cases[] = {
        {"no file", {}, kDefaultSettings},
        {"twenty bytes", EncodeSettings(stored), stored},
        {"longer file", longer, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.empty())
            WriteFileBytesAt(path, c.before);
        Open([](HWND dialog) { Click(dialog, IDOK); });
        EXPECT_EQ(Saved(), EncodeSettings(c.saved));
        // The first OK has rewritten the file, so the starting state is restored before the same
        // check with the Enter key.
        if (!c.before.empty())
            WriteFileBytesAt(path, c.before);
        else
            std::remove(path.c_str());
        Open([](HWND dialog) {
            // Posted, not sent: the dialog's message loop turns Enter into OK as it takes the key
            // from the queue, and a sent message never passes through there.
            PostMessageA(GetDlgItem(dialog, kRadiusEdit), WM_KEYDOWN, VK_RETURN, 0x00010001);
        });
        EXPECT_EQ(Saved(), EncodeSettings(c.saved)) << "enter key";
        std::remove(path.c_str());
    }
}

TEST_F(OptionDialogTest, ASaveThatFailsAfterOkSaysSoNamingTheFolderAndReturnsZero) {
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const std::string missing = folder.directory + "no-such-folder\\";
    const std::string occupied = folder.directory + "occupied\\";
    ASSERT_TRUE(CreateDirectoryA(occupied.c_str(), nullptr));
    // A folder named like the settings file stands in its place, so no file can be written under
    // that name.
    ASSERT_TRUE(CreateDirectoryA((occupied + "tuvanel.dat").c_str(), nullptr));
    // Kept to show that none of the failing saves altered the file in the ordinary folder.
    const std::vector<uint8_t> good = EncodeSettings({10, 0, 50, 3, 270});
    WriteFileBytesAt(path, good);
    const struct {
        const char* name;
        std::string directory;
        HWND parent;
        bool lockTheFile; // another process holds the folder's file open without sharing
    } cases[] = {
        {"a folder that does not exist", missing, host, false},
        {"a folder in place of the file", occupied, nullptr, false},
        {"a file held open by another process", folder.directory, host, true},
    };
    // Taken here because the drive function runs on another thread, while the message box belongs
    // to this one.
    const DWORD thread = GetCurrentThreadId();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE locked = INVALID_HANDLE_VALUE;
        if (c.lockTheFile) {
            // A share mode of 0 makes other attempts to open the file fail. Sharing is checked per
            // handle, so a handle in this same process has the same effect as another program's.
            locked = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(locked, INVALID_HANDLE_VALUE);
        }
        bool boxShown = false;
        MessageBoxSeen seen;
        ModalRun run = RunModalWindow(
            "#32770", "Orbelune", [&] { return plugin.option(c.parent, c.directory.c_str()); },
            [&](HWND dialog) {
                // Moves the radius, so a save that got through would leave a record different from
                // the one stored.
                Spin(dialog, SB_LINEUP);
                Click(dialog, IDOK);
                // Click has returned by now, so the box must come up after the dialog has handled
                // OK; one opened inside that handler would keep Click waiting. The box has the
                // same class and caption as the dialog, so the dialog's handle goes along.
                HWND box = WaitForThreadWindow(thread, "#32770", "Orbelune", dialog);
                ASSERT_NE(box, nullptr) << "no message box after OK";
                boxShown = true;
                seen = ReadMessageBox(box);
                Click(box, IDOK);
            });
        // Released after the run, so the lock covers the whole save, and before the file is read
        // back below.
        if (locked != INVALID_HANDLE_VALUE)
            CloseHandle(locked);
        EXPECT_TRUE(run.found) << "the dialog did not show";
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(run.result, 0);
        // With no parent in the second case, the box must have no owner either.
        EXPECT_EQ(seen.owner, c.parent);
        EXPECT_EQ(seen.caption, "Orbelune");
        EXPECT_EQ(seen.texts,
                  std::vector<std::string>{"The settings could not be saved in the folder\n\n" +
                                           c.directory +
                                           "\n\nThe settings file there is as it was before."});
        EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(seen.warningIcon);
    }
    // Nothing was written anywhere: no folder made, no temporary file left, the file unchanged.
    EXPECT_FALSE(FileExistsAt(missing));
    EXPECT_FALSE(FileExistsAt(occupied + "tuvanel.dat.tmp"));
    EXPECT_FALSE(FileExistsAt(path + ".tmp"));
    EXPECT_EQ(Saved(), good);
    // The same folder once the file is free again saves and returns 1, with no box.
    Open([](HWND dialog) { Click(dialog, IDOK); }, host);
    // The dialog loaded the radius 10 from the file again; the steps made before the failed saves
    // were not carried over.
    EXPECT_EQ(Saved(), good);
    DestroyWindow(host);
}

TEST_F(OptionDialogTest, CancelTheCloseBoxAndEscapeLeaveTheFileUntouched) {
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    const struct {
        const char* name;
        void (*end)(HWND dialog);
    } endings[] = {
        {"Cancel button", [](HWND dialog) { Click(dialog, IDCANCEL); }},
        {"close box", [](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"escape key",
         [](HWND dialog) {
             // Posted for the same reason as Enter: the dialog's loop is what turns Escape into
             // Cancel.
             PostMessageA(GetDlgItem(dialog, kRadiusEdit), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         }},
    };
    // Too short for a record, so a save of even the loaded values would show as a change in
    // length.
    const std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6, 7};
    for (const auto& ending : endings) {
        for (bool withFile : {true, false}) {
            SCOPED_TRACE(std::string(ending.name) + (withFile ? ", with a file" : ", no file"));
            if (withFile)
                WriteFileBytesAt(path, odd);
            // The typed radius, the slider and the arrows are all used first, so there are changes
            // that a wrong save would write.
            Open([&](HWND dialog) {
                SetRadiusText(dialog, "50");
                Slide(dialog, kToneBar, SB_PAGERIGHT);
                Spin(dialog, SB_LINEUP);
                ending.end(dialog);
            });
            if (withFile)
                EXPECT_EQ(Saved(), odd);
            else
                EXPECT_FALSE(FileExistsAt(path));
            std::remove(path.c_str());
        }
    }
}

TEST_F(OptionDialogTest, TypedRadiusIsClampedInTheFileButLeftOnScreen) {
    // The saved radius lies in 1 to 100. Numbers too large for 32 bits go to the nearer end and
    // don't wrap. An empty text counts as 1, while a text without a number keeps the radius at 36.
    // In the last case the 29th character is the 1, so the 2 after it is dropped.
    const struct {
        const char* text;
        int32_t radius;
    } cases[] = {
        {"0", 1},
        {"250", 100},
        {"", 1},
        {"-7", 1},
        {"100", 100},
        {"1", 1},
        {"  42px", 42},
        {"abc", 36}, // no number: the radius stays
        {"99999999999", 100},
        {"-99999999999", 1},
        {"000000000000000000000000000012", 1}, // only 29 characters are read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Without a file the dialog starts from the defaults, so the other fields are known in
        // each case.
        std::remove(path.c_str());
        Open([&](HWND dialog) {
            SetRadiusText(dialog, c.text);
            // Typing must not be corrected on screen, or a user could not get past a half-typed
            // number.
            EXPECT_EQ(ItemText(dialog, kRadiusEdit), c.text);
            Click(dialog, IDOK);
        });
        // The record's order is radius, a field that no control edits, tone, blur and degree. The
        // second field keeps its default 12.
        EXPECT_EQ(Saved(), EncodeSettings({c.radius, 12, 80, 1, 60}));
    }
}

TEST_F(OptionDialogTest, KeyboardTypingReachesTheRecord) {
    Open([](HWND dialog) {
        TypeIntoRadius(dialog, "250");
        EXPECT_EQ(ItemText(dialog, kRadiusEdit), "250");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Saved(), EncodeSettings({100, 12, 80, 1, 60}));
    Open([](HWND dialog) {
        // The 7 replaces the selected "100" that the first save left. One backspace removes it,
        // and the second finds nothing to delete. The empty text is then saved as 1.
        TypeIntoRadius(dialog, "7\b\b");
        EXPECT_EQ(ItemText(dialog, kRadiusEdit), "");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Saved(), EncodeSettings({1, 12, 80, 1, 60}));
}

TEST_F(OptionDialogTest, ArrowsRereadStepClampAndRewriteTheRadius) {
    // Any code rereads the text, steps if it is a line code, then clamps and writes the result
    // back. The step comes before the clamp: "-5" with one step up is -4 and then 1, where
    // clamping first would give 2. Stepping up from 2147483647 must end at 100 and not wrap to a
    // negative number.
    const struct {
        const char* text;
        std::vector<int> codes;
        const char* shown;
        int32_t radius;
    } cases[] = {
        {"250", {SB_LINEUP}, "100", 100},
        {"250", {SB_ENDSCROLL}, "100", 100},
        {"1", {SB_LINEDOWN, SB_ENDSCROLL}, "1", 1},
        {"100", {SB_LINEUP, SB_ENDSCROLL}, "100", 100},
        {"50", {SB_LINEUP, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL}, "52", 52},
        {"50", {SB_LINEDOWN, SB_ENDSCROLL}, "49", 49},
        {"0", {SB_ENDSCROLL}, "1", 1},
        {"-5", {SB_LINEUP}, "1", 1},
        {"abc", {SB_LINEUP}, "37", 37}, // from the radius the typing left, 36
        {"", {SB_ENDSCROLL}, "1", 1},   // typing an empty text made the radius 1
        {"", {SB_LINEUP}, "2", 2},
        {"99999999999", {SB_LINEUP}, "100", 100},
        {"-99999999999", {SB_LINEDOWN}, "1", 1},
        {"2147483647", {SB_LINEUP}, "100", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " then " + std::to_string(c.codes.size()) + " codes");
        std::remove(path.c_str());
        Open([&](HWND dialog) {
            SetRadiusText(dialog, c.text);
            for (int code : c.codes)
                Spin(dialog, code);
            // Unlike plain typing, the arrows do rewrite the edit, so the text and the saved
            // radius agree here.
            EXPECT_EQ(ItemText(dialog, kRadiusEdit), c.shown);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(Saved(), EncodeSettings({c.radius, 12, 80, 1, 60}));
    }
}

TEST_F(OptionDialogTest, MouseClicksOnTheArrowsStepTheRadius) {
    Open([](HWND dialog) {
        HWND arrows = GetDlgItem(dialog, kRadiusArrows);
        RECT rect;
        GetClientRect(arrows, &rect);
        // One pixel below the top edge and two above the bottom edge, halfway across, so the
        // points fall on the two arrow buttons.
        LPARAM upper = MAKELPARAM(rect.right / 2, 1);
        LPARAM lower = MAKELPARAM(rect.right / 2, rect.bottom - 2);
        // The bar tracks each press itself, reporting the click and then the end of the scroll;
        // posted messages arrive in order, so OK comes after the last release.
        for (LPARAM where : {upper, upper, upper, lower}) {
            // Posted because a sent press would not return while the bar tracks the mouse, and the
            // release could then never follow.
            PostMessageA(arrows, WM_LBUTTONDOWN, MK_LBUTTON, where);
            PostMessageA(arrows, WM_LBUTTONUP, 0, where);
        }
        // Click would send OK ahead of the queued presses, so this one is posted behind them.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // Three presses up and one down from the default: 36 + 3 - 1 = 38.
    EXPECT_EQ(Saved(), EncodeSettings({38, 12, 80, 1, 60}));
}

TEST_F(OptionDialogTest, SlidersStepByOneAndStopAtTheirEnds) {
    struct Step {
        int code;
        int thumb;
    };
    // A page step moves by one, just as a line step does. In the long blur case the value goes
    // from 1 to 2, 3, 9 and 10 and then stays at 10. A thumb of 40000 is -25536 as a signed word,
    // so it stops at 0 and not at 359.
    const struct {
        const char* name;
        int bar;
        int display;
        std::vector<Step> steps;
        int32_t value;
    } cases[] = {
        {"tone page right", kToneBar, kToneText, {{SB_PAGERIGHT, 0}}, 81},
        {"tone page left", kToneBar, kToneText, {{SB_PAGELEFT, 0}}, 79},
        {"tone line left twice", kToneBar, kToneText, {{SB_LINELEFT, 0}, {SB_LINELEFT, 0}}, 78},
        {"degree dragged to 359, then right",
         kDegreeBar,
         kDegreeText,
         {{SB_THUMBTRACK, 359}, {SB_LINERIGHT, 0}},
         359},
        {"degree dragged past the end", kDegreeBar, kDegreeText, {{SB_THUMBTRACK, 400}}, 359},
        {"degree released past the end", kDegreeBar, kDegreeText, {{SB_THUMBPOSITION, 32767}}, 359},
        {"degree thumb at a negative 16-bit position",
         kDegreeBar,
         kDegreeText,
         {{SB_THUMBTRACK, 40000}},
         0},
        {"degree at 0, then left",
         kDegreeBar,
         kDegreeText,
         {{SB_THUMBPOSITION, 0}, {SB_LINELEFT, 0}, {SB_PAGELEFT, 0}},
         0},
        {"degree dragged to 200", kDegreeBar, kDegreeText, {{SB_THUMBTRACK, 200}}, 200},
        {"blur right past 10",
         kBlurBar,
         kBlurText,
         {{SB_PAGERIGHT, 0},
          {SB_LINERIGHT, 0},
          {SB_THUMBTRACK, 9},
          {SB_LINERIGHT, 0},
          {SB_LINERIGHT, 0},
          {SB_PAGERIGHT, 0}},
         10},
        {"blur left past 0", kBlurBar, kBlurText, {{SB_LINELEFT, 0}, {SB_PAGELEFT, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        Open([&](HWND dialog) {
            for (const Step& step : c.steps) {
                Slide(dialog, c.bar, step.code, step.thumb);
                // The end-of-scroll that follows a real drag or click changes nothing.
                Slide(dialog, c.bar, SB_ENDSCROLL);
            }
            // The dialog has to update both the number and the bar, since the bar doesn't move by
            // itself.
            EXPECT_EQ(ItemText(dialog, c.display), std::to_string(c.value));
            EXPECT_EQ(BarPosition(dialog, c.bar), c.value);
            Click(dialog, IDOK);
        });
        // The defaults with one field replaced, so a slider that changed a neighbouring field
        // would fail too.
        ReliefSettings expected = kDefaultSettings;
        if (c.bar == kToneBar)
            expected.tone = c.value;
        else if (c.bar == kDegreeBar)
            expected.degree = c.value;
        else
            expected.blur = c.value;
        EXPECT_EQ(Saved(), EncodeSettings(expected));
    }
}

TEST_F(OptionDialogTest, CodesAboveFiveOnlyRewriteTheValueDisplay) {
    Open([](HWND dialog) {
        // The codes 0 to 5 are the line, page and thumb codes. These are 6, 7 and 8, an unassigned
        // 9 and the largest value a word can hold.
        for (int code : {SB_TOP, SB_BOTTOM, SB_ENDSCROLL, 9, 0xFFFF}) {
            SCOPED_TRACE(code);
            // The bar and the text are first put out of step with the value 60, so it shows which
            // of them the dialog writes: the text returns to "60" and the bar stays at 7.
            SendMessageA(GetDlgItem(dialog, kDegreeBar), SBM_SETPOS, 7, TRUE);
            SetWindowTextA(GetDlgItem(dialog, kDegreeText), "x");
            // The thumb position 300 would appear in the text if one of these codes were taken for
            // a drag.
            Slide(dialog, kDegreeBar, code, 300);
            EXPECT_EQ(BarPosition(dialog, kDegreeBar), 7);
            EXPECT_EQ(ItemText(dialog, kDegreeText), "60");
        }
        // Scroll notifications from controls outside the slider table are ignored.
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kRadiusArrows)));
        // The other way round: a vertical message that names a horizontal bar. Neither mismatch
        // may change a value.
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kToneBar)));
        EXPECT_EQ(ItemText(dialog, kRadiusEdit), "36");
        EXPECT_EQ(ItemText(dialog, kToneText), "80");
        Click(dialog, IDOK);
    });
    // Moving the bar to 7 by hand must not reach the record; the degree is saved from the dialog's
    // own value.
    EXPECT_EQ(Saved(), EncodeSettings(kDefaultSettings));
}

TEST_F(OptionDialogTest, ValuesFromTheFileAreShownAsLoaded) {
    // The texts show the stored numbers as they are, and the bars stop at the ends of their
    // ranges. On OK the radius is clamped, 500 to 100 and 0 to 1, while the other four fields go
    // back unchanged, even at the limits of 32 bits.
    const struct {
        ReliefSettings stored;
        const char* radiusText;
        int positions[3]; // blur, tone, degree bars: the control keeps them within its range
        ReliefSettings saved;
    } cases[] = {
        {{500, 7, 250, -3, 1000}, "500", {0, 100, 359}, {100, 7, 250, -3, 1000}},
        {{0, -1, -20, 11, -1}, "0", {10, 0, 0}, {1, -1, -20, 11, -1}},
        {{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX},
         "-2147483648",
         {0, 100, 359},
         {1, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radiusText);
        WriteSettings(c.stored);
        Open([&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, kRadiusEdit), c.radiusText);
            EXPECT_EQ(ItemText(dialog, kBlurText), std::to_string(c.stored.blur));
            EXPECT_EQ(ItemText(dialog, kToneText), std::to_string(c.stored.tone));
            EXPECT_EQ(ItemText(dialog, kDegreeText), std::to_string(c.stored.degree));
            EXPECT_EQ(BarPosition(dialog, kBlurBar), c.positions[0]);
            EXPECT_EQ(BarPosition(dialog, kToneBar), c.positions[1]);
            EXPECT_EQ(BarPosition(dialog, kDegreeBar), c.positions[2]);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(Saved(), EncodeSettings(c.saved));
    }
}

TEST_F(OptionDialogTest, StepsFromOutOfRangeValuesMoveByOne) {
    // Tone 250 lies above its range, and blur -3 and degree INT32_MIN lie below theirs.
    WriteSettings({36, 12, 250, -3, INT32_MIN});
    Open([](HWND dialog) {
        Slide(dialog, kToneBar, SB_LINELEFT);  // max(249, 0)
        Slide(dialog, kBlurBar, SB_LINERIGHT); // min(-2, 10)
        // One less than INT32_MIN has no 32-bit value, so a plain subtraction would overflow; the
        // expected result is the lower end, 0.
        Slide(dialog, kDegreeBar, SB_LINELEFT);
        EXPECT_EQ(ItemText(dialog, kToneText), "249");
        EXPECT_EQ(ItemText(dialog, kBlurText), "-2");
        EXPECT_EQ(ItemText(dialog, kDegreeText), "0");
        Click(dialog, IDOK);
    });
    // A step to the left is held at the lower end and a step to the right at the upper end, so 249
    // and -2 are saved although both are still out of range.
    EXPECT_EQ(Saved(), EncodeSettings({36, 12, 249, -2, 0}));
}
