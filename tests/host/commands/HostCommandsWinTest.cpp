// orbelune's Windows build with DLLs: plug-ins that cannot be loaded, lack an export or
// misbehave (stand-in DLLs), the options call, and the real dialog answered by a helper thread.
#include "system/HostSystem.h"
#include "HostTestSupport.h"
#include "plugin/Plugin.h"
#include "support/ModalDriverWin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {
// The name is appended with no separator added, so the folder from ExecutableFolder has to end in
// one. A failed lookup fails the test but does not stop it, because EXPECT_TRUE lets the function
// carry on.
std::string BesideTests(const char* name) {
    std::string folder;
    EXPECT_TRUE(ExecutableFolder(&folder));
    return folder + name;
}

// Gives each test its own folder holding a valid input, a.png, and an output path, b.png, that
// already contains the bytes "old". Because the output exists beforehand, a test can tell a file
// left alone from one that was rewritten. Tests run commands through RunHost, then compare exit
// status, text and files.
class HostCommandsWinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 random(10);
        // The 15 x 10 size is repeated in the error texts that MisbehavingPluginsWriteNothing
        // expects, so the two must change together.
        source = MakeRandomHostImage(15, 10, 3, random);
        WriteFileBytesAt(folder.directory + "a.png", PlainPngOf(source));
        WriteFileBytesAt(folder.directory + "b.png", old);
        input = folder.directory + "a.png";
        output = folder.directory + "b.png";
        fake = BesideTests("fake_plugin.dll");
        titleOnly = BesideTests("fake_title_only.dll");
    }
    // With the fake plug-in, radius picks a behaviour rather than a strength: 1 keeps the pixels,
    // 2 inverts them, and 3 to 11 each provoke an error.
    HostRun ApplyWith(const std::string& plugin, int32_t radius) {
        return RunHost({"apply", input, "-o", output, "--plugin", plugin, "--settings-dir",
                        folder.directory, "--radius", std::to_string(radius)});
    }
    // Comparing the whole listing also catches stray temporary or settings files. It suits only
    // tests that add no files of their own.
    void ExpectNothingWritten() {
        EXPECT_EQ(ReadFileBytesAt(output), old);
        EXPECT_EQ(ListFolder(folder.directory), (std::vector<std::string>{"a.png", "b.png"}));
    }
    TemporaryFolder folder;
    HostImage source;
    std::string input, output, fake, titleOnly;
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
};

// Runs `orbelune options` in this process and presses `button` in the dialog it opens. Only
// this thread's windows count: other test processes on the display open the same dialog.
HostRun AnswerOptions(const std::string& directory, int button) {
    HostRun run;
    // "#32770" is the system window class of dialog boxes. The first callback fills run by
    // reference, so run is read only after RunModalWindow returns. The second posts the button's
    // command, which queues it without waiting for the dialog to handle it.
    ModalRun modal = RunModalWindow(
        "#32770", "Orbelune",
        [&] {
            run = RunHost({"options", "--settings-dir", directory});
            return run.status;
        },
        [&](HWND dialog) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); });
    EXPECT_TRUE(modal.found);
    return run;
}
} // namespace

TEST_F(HostCommandsWinTest, AWellBehavedForeignPluginIsUsed) {
    HostRun run = ApplyWith(fake, 1);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LoadImageFile(output).pixels, source.pixels);
    // Writes over the result of the first run. Stale output could not pass, since no integer
    // sample equals 255 minus itself.
    run = ApplyWith(fake, 2);
    ASSERT_EQ(run.status, 0) << run.err;
    HostImage inverted = source;
    for (uint8_t& sample : inverted.pixels)
        sample = uint8_t(255 - sample);
    EXPECT_EQ(LoadImageFile(output).pixels, inverted.pixels);
}

TEST_F(HostCommandsWinTest, MisbehavingPluginsWriteNothing) {
    // Valid rows are 0 to 9 and valid pixels 0 to 14, so row 10 and pixel 15 are the first ones
    // past the edge. In case 7 both ends lie inside the image, but the range runs backwards, from
    // 2 to 0.
    const struct {
        int32_t radius;
        std::string reason;
    } cases[] = {
        {3, "the plug-in asked to fetch row -1, pixels 0 to 14, outside the 15 x 10 image"},
        {4, "the plug-in asked to fetch row 10, pixels 0 to 14, outside the 15 x 10 image"},
        {5, "the plug-in asked to fetch row 0, pixels -1 to 14, outside the 15 x 10 image"},
        {6, "the plug-in asked to fetch row 0, pixels 0 to 15, outside the 15 x 10 image"},
        {7, "the plug-in asked to store row 0, pixels 2 to 0, outside the 15 x 10 image"},
        {8, "the plug-in asked to store row 0, pixels 0 to 14, outside the 15 x 10 image"},
        {9, "the plug-in finished without storing row 9"},
        {10, "the plug-in reported failure (result 0)"},
        {11, "the plug-in finished without storing row 0"},
    };
    for (const auto& c : cases) {
        HostRun run = ApplyWith(fake, c.radius);
        EXPECT_EQ(run.status, 1) << c.radius;
        EXPECT_EQ(run.err, "orbelune: " + input + ": " + c.reason + "\n");
        // Checked after every case because all cases share one folder; a leftover is then caught
        // in the case that made it.
        ExpectNothingWritten();
    }
}

TEST_F(HostCommandsWinTest, PluginsThatCannotServeAreNamed) {
    // The file exists but is plain text, so loading fails with error 193 instead of the 126 given
    // for a missing file.
    WriteFileBytesAt(folder.directory + "notes.dll", {'h', 'i'});
    std::string notes = folder.directory + "notes.dll";
    std::string missing = folder.directory + "missing.dll";
    // The title-only DLL appears twice because the required export depends on the command: apply
    // needs FilterProc, options needs FilterOption.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"apply", input, "-o", output, "--plugin", missing},
         "orbelune: " + missing +
             ": cannot load the plug-in: not found, or a DLL it needs is missing (error 126)\n"},
        {{"info", "--plugin", notes},
         "orbelune: " + notes +
             ": cannot load the plug-in: not a 64-bit Windows DLL (error 193)\n"},
        {{"apply", input, "-o", output, "--plugin", titleOnly},
         "orbelune: " + titleOnly + ": the plug-in lacks the export FilterProc\n"},
        {{"options", "--plugin", titleOnly, "--settings-dir", folder.directory},
         "orbelune: " + titleOnly + ": the plug-in lacks the export FilterOption\n"},
    };
    for (const auto& c : cases) {
        HostRun run = RunHost(c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(ReadFileBytesAt(output), old);
    }
    // The same DLL is good enough for info, which succeeds without either of those exports.
    HostRun run = RunHost({"info", "--plugin", titleOnly, "--settings-dir", folder.directory});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "plug-in: " + titleOnly + "\ntitle: Fake plug-in\nlist values: 2 20\n" +
                           "settings file: " + folder.directory + "tuvanel.dat (not present: the " +
                           "plug-in uses its defaults)\n");
}

TEST_F(HostCommandsWinTest, OptionsHandTheFolderToThePlugin) {
    // Neither nested folder is created by the test. This path has no trailing separator, so the
    // expected text below adds one, unlike the tests that use folder.directory.
    std::string settings = folder.directory + "new" + PathSeparator() + "settings";
    HostRun run = RunHost({"options", "--plugin", fake, "--settings-dir", settings});
    EXPECT_EQ(run.status, 0) << run.err;
    // Radius 7 differs from the default 36, so printed defaults could not pass for the fake
    // plug-in's values.
    EXPECT_EQ(run.out, "settings file: " + settings + PathSeparator() + "tuvanel.dat\nradius=7\n" +
                           "tone=80\nblur=1\ndegree=60\nreserved=12 (kept, unused)\n");
}

TEST_F(HostCommandsWinTest, TheRealDialogSavesOnOkOnly) {
    Plugin plugin;
    HostStatus loaded = LoadPlugin("", &plugin);
    ASSERT_EQ(StatusIsDone(loaded), 1) << loaded.reason;
    // Read while the plug-in is loaded; unloading before the assertion means a failure here does
    // not leave it loaded.
    bool hasDialog = plugin.option != nullptr;
    UnloadPlugin(&plugin);
    ASSERT_TRUE(hasDialog) << "the real plug-in exports FilterOption";
    std::string file = folder.directory + "tuvanel.dat";
    // Cancel has to come first: OK creates the settings file in this same folder, and the check
    // for its absence would then fail.
    HostRun cancelled = AnswerOptions(folder.directory, IDCANCEL);
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_TRUE(cancelled.out.find("not present") != std::string::npos) << cancelled.out;
    EXPECT_FALSE(FileExistsAt(file));

    HostRun accepted = AnswerOptions(folder.directory, IDOK);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, "settings file: " + file +
                                "\nradius=36\ntone=80\nblur=1\ndegree=60\n"
                                "reserved=12 (kept, unused)\n");
    // OK with nothing edited must store exactly the encoded defaults, byte for byte, which the
    // printed text alone would not prove.
    EXPECT_EQ(ReadFileBytesAt(file), EncodeSettings(kDefaultSettings));
}
