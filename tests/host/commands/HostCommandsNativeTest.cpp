// orbelune's native build: the linked filter failing, and what only the Windows build can do.
#include "HostTestSupport.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(HostCommandsNativeTest, AFailingFilterLeavesTheOldOutput) {
    TemporaryFolder folder;
    std::mt19937 random(1);
    WriteFileBytesAt(folder.directory + "a.png", PlainPngOf(MakeRandomHostImage(9, 9, 3, random)));
    // The three bytes are no image, which doesn't matter for a file that is only an output here;
    // they serve as a mark that shows whether the run touched it.
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytesAt(folder.directory + "b.png", old);
    // Taken after both files are written, so that a temporary output left by the failed run would
    // show up as an extra name in the second listing.
    std::vector<std::string> before = ListFolder(folder.directory);
    // The filter's first block is its row buffer; without it the run returns 0 at once.
    ResetPlatformHooks();
    g_platformHooks.failBlockNumber = 1;
    HostRun run = RunHost({"apply", folder.directory + "a.png", "-o", folder.directory + "b.png",
                           "--settings-dir", folder.directory});
    // The hooks are global to the process, so the planned failure is cleared before anything else
    // runs.
    ResetPlatformHooks();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "orbelune: " + folder.directory + "a.png: the plug-in reported failure (result 0)\n");
    EXPECT_EQ(ReadFileBytesAt(folder.directory + "b.png"), old);
    EXPECT_EQ(ListFolder(folder.directory), before);
}

TEST(HostCommandsNativeTest, TheDialogAndOtherPluginsNeedTheWindowsBuild) {
    HostRun run = RunHost({"options"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orbelune: options needs the Windows build: the dialog lives in "
                       "TUVANEL.dll (on Linux run '/usr/lib/wine/wine64 orbelune.exe options', "
                       "or use 'orbelune settings')\n");
    // Neither picture exists, yet the status is 2: the option is refused as a usage error before
    // the input is looked for.
    run = RunHost({"apply", "a.png", "-o", "b.png", "--plugin", "other.dll"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orbelune: --plugin needs the Windows build; this build has the filter "
                       "built in\nTry 'orbelune apply --help' for more information.\n");
    run = RunHost({"info"});
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the path after it depends on the user's account.
    EXPECT_EQ(run.out.rfind("plug-in: built into this program\ntitle: Orbelune\n"
                            "list values: 1 10\nsettings file: ",
                            0),
              0u)
        << run.out;
}
