// orbelune end to end, in process, with the plug-in of the build (the real DLL in the Windows
// build): results against the reference in every layout, settings, and every error path with
// its exit status, its message, and nothing left behind or damaged.
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "metadata/ExifOrientation.h"
#include "plugin/Plugin.h"
#include "support/TestSupport.h"
#include "system/HostMemory.h"
#include "system/HostSystem.h"
#include "system/ProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {
std::string Separator() {
    return std::string(1, PathSeparator());
}

// Ends in a newline because the tests compare it with the whole of the error output, or append it
// to the note about the settings file.
const char kToneZeroNote[] = "orbelune: note: tone is 0: the image will pass through unchanged\n";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// PNG files come from the test support's own writer, the other formats mostly from the program's
// encoders at quality 90. The ASSERT inside can return from this helper but not from the test that
// called it, so a failed encode is reported and the caller goes on without the file.
void WriteImage(const std::string& path, const HostImage& image, ImageFormat format) {
    if (format == kImageFormatPng) {
        WriteFileBytesAt(path, PlainPngOf(image));
        return;
    }
    // Grey with alpha as a TGA that keeps the layout; orbelune itself writes it as colour.
    if (format == kImageFormatTga && image.channels == 2) {
        WriteFileBytesAt(path, EncodePlainTga(image));
        return;
    }
    std::vector<uint8_t> file;
    ASSERT_TRUE(IsDone(EncodeImage(image, format, 90, &file)));
    WriteFileBytesAt(path, file);
}

// Size and layout are compared before the pixels, since the same number of bytes could belong to
// another shape: 2 x 3 and 3 x 2 hold equally many. The first mismatch leaves the helper, while
// the calling test continues; the text in 'what' tells which round of a loop it was.
void ExpectSameImage(const HostImage& actual, const HostImage& expected, const std::string& what) {
    ASSERT_EQ(actual.width, expected.width) << what;
    ASSERT_EQ(actual.height, expected.height) << what;
    ASSERT_EQ(actual.channels, expected.channels) << what;
    ASSERT_EQ(actual.pixels, expected.pixels) << what;
}

// Googletest builds a new fixture for each test, so each one gets its own temporary folder with an
// empty settings folder in it. No settings file is written here: a test that doesn't write one
// runs with the plug-in's defaults.
class HostCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings = folder.directory + "settings";
        ASSERT_TRUE(IsDone(CreateFolderPath(settings)));
        settingsFile = settings + Separator() + "tuvanel.dat";
    }
    // Joins without a separator, because the temporary folder's path already ends in one. The
    // settings path below has none at its end, which is why names inside it are joined with
    // Separator().
    std::string Path(const std::string& name) {
        return folder.directory + name;
    }
    TemporaryFolder folder;
    std::string settings;
    std::string settingsFile;
    std::string reason;
    // Filled by the lambda of AFileOnItsOwnGivesWhatABatchGives. ASSERT needs a function that
    // returns void, so that lambda hands its results over through these two members.
    HostRun aloneRun, batchRun;
};
} // namespace

// Six sizes times four layouts make 24 runs, each with its own random settings. The sizes start at
// a single pixel and include a wide and a tall version of the same picture, so that swapped width
// and height can't go unnoticed.
TEST_F(HostCommandsTest, ResultsMatchTheReferenceInEveryLayout) {
    std::mt19937 random(1234);
    const int32_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {13, 11}, {40, 17}, {17, 40}};
    for (const auto& size : sizes) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            // The fields stand in stored order: radius, reserved, tone, blur, degree. A braced
            // list is evaluated from left to right, so the four random draws keep the same order
            // on every compiler, which separate function arguments would not promise.
            ReliefSettings values = {std::uniform_int_distribution<int32_t>(1, 100)(random), 12,
                                     std::uniform_int_distribution<int32_t>(0, 100)(random),
                                     std::uniform_int_distribution<int32_t>(0, 10)(random),
                                     std::uniform_int_distribution<int32_t>(0, 359)(random)};
            WriteFileBytesAt(settingsFile, EncodeSettings(values));
            HostImage source = MakeRandomHostImage(size[0], size[1], channels, random);
            HostImage expected = ExpectedFilterResult(source, values);
            // Each layout in through one format and out through another lossless one.
            ImageFormat in = channels % 2 ? kImageFormatPng : kImageFormatTga;
            // Grey goes from PNG to TGA, grey with alpha from TGA to PNG, RGB from PNG to BMP, and
            // RGB with alpha from TGA to TGA. All of these are lossless, so the output can be
            // compared pixel for pixel.
            ImageFormat out = channels == 3   ? kImageFormatBmp
                              : channels == 2 ? kImageFormatPng
                                              : kImageFormatTga;
            std::string input = Path(std::string("in.") + (in == kImageFormatPng ? "png" : "tga"));
            std::string output = Path(out == kImageFormatPng   ? "out.png"
                                      : out == kImageFormatBmp ? "out.bmp"
                                                               : "out.tga");
            WriteImage(input, source, in);
            std::string what = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " " +
                               ChannelLayoutName(channels);
            HostRun run = RunHost({"apply", input, "-o", output, "--settings-dir", settings});
            ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
            // Tone is drawn from 0 to 100, so a round may get 0, and then the note is the one
            // thing allowed on the error output.
            EXPECT_EQ(run.err, values.tone == 0 ? kToneZeroNote : "") << what;
            EXPECT_EQ(run.out, input + " -> " + output + " (" + std::to_string(size[0]) + " x " +
                                   std::to_string(size[1]) + ", " + ChannelLayoutName(channels) +
                                   ")\n");
            ExpectSameImage(LoadImageFile(output), expected, what);
        }
    }
}

TEST_F(HostCommandsTest, SixteenBitInputsAreReducedWithANote) {
    std::mt19937 random(77);
    for (int32_t channels = 1; channels <= 4; ++channels) {
        // The cast makes the product a size_t from its first factor on, the type the vector's size
        // has.
        std::vector<uint16_t> samples(size_t(9) * 6 * channels);
        for (uint16_t& sample : samples)
            sample = uint16_t(random());
        WriteFileBytesAt(Path("deep.png"), EncodePlainPng(9, 6, channels, 16, samples));
        HostImage reduced{9, 6, channels, {}};
        // The expected picture is reduced first and filtered afterwards. Blending at 16 bits and
        // reducing the result could round some samples differently, so the order matters for an
        // exact comparison.
        for (uint16_t sample : samples)
            reduced.pixels.push_back(ReduceSampleTo8Bits(sample));
        // The built-in filter keeps 16 bits for PNG and TIFF (the next test); an 8-bit format,
        // or the DLL's 8-bit rows, get the nearest 8-bit samples.
        const char* output = PluginIsBuiltIn() ? "flat.tga" : "flat.png";
        HostRun run = RunHost({"apply", Path("deep.png"), "-o", Path(output), "--settings-dir",
                               settings, "--radius", "2"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "orbelune: " + Path("deep.png") +
                               ": note: 16-bit samples reduced to 8 "
                               "bits\n");
        // Only the radius is given on the command line and there is no settings file, so the other
        // values are the defaults: reserved 12, tone 80, blur 1, degree 60.
        HostImage expected = ExpectedFilterResult(reduced, {2, 12, 80, 1, 60});
        if (PluginIsBuiltIn() && channels == 2) {
            // TGA stores grey with alpha as RGB with alpha.
            HostImage spread{expected.width, expected.height, 4, {}};
            // Steps over pairs of grey and alpha: the pair 100, 30 becomes 100, 100, 100, 30. The
            // filter's result is spread, not its input, because the filter still works on two
            // channels.
            for (size_t p = 0; p < expected.pixels.size(); p += 2)
                spread.pixels.insert(spread.pixels.end(),
                                     {expected.pixels[p], expected.pixels[p], expected.pixels[p],
                                      expected.pixels[p + 1]});
            expected = spread;
        }
        ExpectSameImage(LoadImageFile(Path(output)), expected, "16-bit");
        // The second run leaves out the radius, so its pixels differ from those expected above;
        // just its silence is checked. Quiet also drops the note about the reduced samples.
        run = RunHost({"apply", Path("deep.png"), "-o", Path(output), "--settings-dir",
                       settings, "--quiet"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
    }
}

TEST_F(HostCommandsTest, SixteenBitPngAndTiffStaySixteenBitThroughTheBuiltInFilter) {
    if (!PluginIsBuiltIn())
        GTEST_SKIP() << "the DLL takes 8-bit rows only";
    std::mt19937 random(78);
    // The same values are given below as options, apart from the reserved 12, which has no option
    // there and comes from the defaults.
    const ReliefSettings filter = {3, 12, 90, 2, 130};
    for (int32_t channels = 1; channels <= 4; ++channels) {
        int32_t width = 23, height = 17;
        std::vector<uint16_t> samples(size_t(width) * height * channels);
        for (uint16_t& sample : samples)
            sample = uint16_t(random());
        WriteFileBytesAt(Path("deep.png"), EncodePlainPng(width, height, channels, 16, samples));
        // The relief map is made from the size and the settings alone, without the picture's
        // samples. The picture comes in at the blend, which works on 16-bit samples here, so a
        // result that went through 8 bits on the way would not match.
        std::vector<uint16_t> expected =
            ReferenceBlend16(samples, channels, ReferenceReliefMap(width, height, filter),
                             filter.tone);
        for (const char* output : {"kept.png", "kept.tif"}) {
            HostRun run = RunHost({"apply", Path("deep.png"), "-o", Path(output),
                                   "--settings-dir", settings, "--radius", "3", "--tone", "90",
                                   "--blur", "2", "--degree", "130"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "") << output;
            std::vector<uint8_t> file = ReadFileBytesAt(Path(output));
            DecodedImage decoded;
            // Decoding has to keep the depth: the comparison would mean nothing if the samples
            // were reduced while the output is read back.
            ASSERT_TRUE(IsDone(DecodeImageKeepingDepth(file, kDefaultMemoryLimit, &decoded)));
            ASSERT_EQ(decoded.image.sampleBytes, 2) << output;
            ASSERT_EQ(decoded.image.channels, channels) << output;
            // Pixels are held as bytes, two for each sample. They are copied into 16-bit values
            // rather than read through a cast pointer, which would break C++'s aliasing rules; the
            // comparison thus also expects the samples in the machine's own byte order.
            std::vector<uint16_t> got(decoded.image.pixels.size() / 2);
            std::memcpy(got.data(), decoded.image.pixels.data(), decoded.image.pixels.size());
            EXPECT_EQ(got, expected) << output << ", " << channels << " channels";
        }
    }
}

TEST_F(HostCommandsTest, OverridesApplyToOneRunOnly) {
    std::mt19937 random(4);
    HostImage source = MakeRandomHostImage(31, 23, 3, random);
    WriteImage(Path("a.png"), source, kImageFormatPng);
    // Each value differs from its default, so a run that fell back to the defaults for a value not
    // overridden would give another picture or another file.
    std::vector<uint8_t> stored = EncodeSettings({10, -3, 50, 3, 270});
    WriteFileBytesAt(settingsFile, stored);
    // A temporary folder of its own, so that anything the run puts there and forgets can be seen
    // in the listing below. All three names are set because systems differ in which one they
    // consult.
    TemporaryFolder temporary;
    // Cuts off the separator at the end of the path.
    std::string temporaryFolder = temporary.directory.substr(0, temporary.directory.size() - 1);
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        SetEnvironmentValue(name, temporaryFolder.c_str());
    // One override is written as two arguments and the other with an equals sign, so both forms
    // are covered. Stored radius 10 and degree 270 become 20 and 100; reserved -3, tone 50 and
    // blur 3 stay.
    HostRun run = RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings,
                           "--radius", "20", "--degree=100"});
    // Cleared before the first ASSERT, which could leave the test early with the variables still
    // set for the tests after it.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        SetEnvironmentValue(name, nullptr);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSameImage(LoadImageFile(Path("b.png")),
                    ExpectedFilterResult(source, {20, -3, 50, 3, 100}), "overridden");
    // The override must reach the plug-in without a trace: the stored file keeps its bytes, and
    // neither the settings folder nor the temporary folder holds anything new.
    EXPECT_EQ(ReadFileBytesAt(settingsFile), stored);
    EXPECT_EQ(ListFolder(settings), std::vector<std::string>{"tuvanel.dat"});
    EXPECT_EQ(ListFolder(temporary.directory), std::vector<std::string>{});

    // Without a stored file, the values not given are the defaults.
    RemoveFilePath(settingsFile);
    run = RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings,
                   "--tone", "100", "--blur", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSameImage(LoadImageFile(Path("b.png")),
                    ExpectedFilterResult(source, {36, 12, 100, 0, 60}), "defaults");
    // Applying with defaults must not write them out as a settings file either.
    EXPECT_TRUE(ListFolder(settings).empty());
}

TEST_F(HostCommandsTest, TheUsersSettingsFolderIsTheDefault) {
    std::mt19937 random(6);
    HostImage source = MakeRandomHostImage(21, 14, 1, random);
    WriteImage(Path("g.png"), source, kImageFormatPng);
    // Natively the folder follows XDG_CONFIG_HOME; on Windows it is the user's roaming folder
    // (in the test's own Wine prefix), which no other test touches.
    std::string user = folder.directory + "config";
    std::string userSettings = user + Separator() + "orbelune";
    const char* variable = "XDG_CONFIG_HOME";
    // A null pointer means the variable was not set, which is different from set but empty; the
    // restoring code below keeps that difference.
    const char* previous = std::getenv(variable);
    // The text is copied because changing the environment may invalidate what getenv returned.
    // After that the old pointer is compared with null but not read.
    std::string saved = previous != nullptr ? previous : "";
    if (PluginIsBuiltIn())
        SetEnvironmentValue(variable, user.c_str());
    else
        userSettings = RoamingApplicationDataFolder() + "\\Orbelune";
    ASSERT_TRUE(IsDone(CreateFolderPath(userSettings)));
    std::string userFile = userSettings + Separator() + "tuvanel.dat";
    WriteFileBytesAt(userFile, EncodeSettings({4, 0, 90, 0, 180}));
    // Neither run names a settings folder. Both are made before the environment is restored, since
    // the native build looks the folder up through the variable.
    HostRun run = RunHost({"apply", Path("g.png"), "-o", Path("h.png")});
    HostRun info = RunHost({"settings"});
    // Restored ahead of the first ASSERT that follows, so that a failing run can't leave the
    // changed folder, or on Windows the stored file, to later tests.
    if (PluginIsBuiltIn())
        SetEnvironmentValue(variable, previous != nullptr ? saved.c_str() : nullptr);
    else
        RemoveFilePath(userFile);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSameImage(LoadImageFile(Path("h.png")), ExpectedFilterResult(source, {4, 0, 90, 0, 180}),
                    "user folder");
    EXPECT_EQ(info.out, "settings file: " + userFile + "\n" +
                            "radius=4\ntone=90\nblur=0\ndegree=180\nreserved=0 (kept, unused)\n");
}

TEST_F(HostCommandsTest, AnOutputFolderTakesManyInputs) {
    std::mt19937 random(9);
    HostImage first = MakeRandomHostImage(12, 9, 4, random);
    HostImage second = MakeRandomHostImage(5, 8, 2, random);
    std::string pictures = Path("pictures");
    ASSERT_TRUE(IsDone(CreateFolderPath(pictures)));
    WriteImage(pictures + Separator() + "one.png", first, kImageFormatPng);
    WriteImage(pictures + Separator() + "two.tga", second, kImageFormatTga);
    // Neither 'new' nor 'deeper' exists, so the run has to create the whole path, not just its
    // last folder.
    std::string out = Path("new") + Separator() + "deeper";
    HostRun run =
        RunHost({"apply", pictures + Separator() + "one.png", pictures + Separator() + "two.tga",
                 "--out-dir", out, "--settings-dir", settings});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"one.png", "two.tga"}));
    ExpectSameImage(LoadImageFile(out + Separator() + "one.png"),
                    ExpectedFilterResult(first, kDefaultSettings), "one");
    // The TGA writer stores grey with alpha as colour, so the expected picture is spread to four
    // channels. The line printed for it further down still says grey with alpha: it tells the
    // layout of the picture, not that of the file.
    ExpectSameImage(LoadImageFile(out + Separator() + "two.tga"),
                    WithColourChannels(ExpectedFilterResult(second, kDefaultSettings)), "two");
    EXPECT_TRUE(Contains(run.out, "one.png -> " + out + Separator() +
                                      "one.png (12 x 9, RGB with "
                                      "alpha)\n"));
    EXPECT_TRUE(Contains(run.out, "two.tga -> " + out + Separator() +
                                      "two.tga (5 x 8, grey with "
                                      "alpha)\n"));
}

TEST_F(HostCommandsTest, JpegOutputsAndTheirQuality) {
    std::mt19937 random(12);
    HostImage source = MakeRandomHostImage(24, 16, 4, random);
    WriteImage(Path("a.png"), source, kImageFormatPng);
    // Quality 10 is far below the default used by the next run, so the sizes of the two files show
    // whether the option reaches the encoder. Their pixels aren't compared with the reference, as
    // JPEG is lossy.
    HostRun run = RunHost({"apply", Path("a.png"), "-o", Path("low.jpg"), "--quality", "10",
                           "--settings-dir", settings});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "orbelune: " + Path("low.jpg") +
                           ": note: alpha channel dropped (JPEG has "
                           "none)\n");
    run = RunHost(
        {"apply", Path("a.png"), "-o", Path("high.jpeg"), "--settings-dir", settings, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Here -q stands for quiet, not for quality. It silences the note, but the alpha channel is
    // dropped all the same, as the three channels at the end show.
    EXPECT_EQ(run.err, "");
    EXPECT_LT(ReadFileBytesAt(Path("low.jpg")).size(), ReadFileBytesAt(Path("high.jpeg")).size());
    EXPECT_EQ(LoadImageFile(Path("high.jpeg")).channels, 3);
}

TEST_F(HostCommandsTest, ProgressIsDrawnOnlyOnATerminal) {
    std::mt19937 random(3);
    WriteImage(Path("a.png"), MakeRandomHostImage(6, 3, 3, random), kImageFormatPng);
    std::vector<std::string> arguments = {"apply",       Path("a.png"),    "-o",
                                          Path("b.png"), "--settings-dir", settings};
    // The second argument tells the run that its error output is a terminal.
    HostRun run = RunHost(arguments, 1);
    ASSERT_EQ(run.status, 0);
    std::string label = Path("a.png");
    std::string expected;
    // The picture has three rows, so the bar is drawn four times, for 0, 1, 2 and 3 rows done.
    // Each drawing starts with a carriage return, to write over the one before it.
    for (int done = 0; done <= 3; ++done)
        expected += "\r" + FormatProgressBar(label, done, 3);
    // At the end the bar is wiped: as many spaces as the last bar is long cover it, and a second
    // carriage return puts the cursor back at the start of the line. Nothing of the bar stays on
    // the screen.
    expected += "\r" + std::string(FormatProgressBar(label, 3, 3).size(), ' ') + "\r";
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(RunHost(arguments, 0).err, "");
    // Quiet wins over the terminal: no bar and no result line.
    arguments.push_back("--quiet");
    run = RunHost(arguments, 1);
    EXPECT_EQ(run.out + run.err, "");
}

TEST_F(HostCommandsTest, FailuresLeaveNothingBehindAndDamageNothing) {
    std::mt19937 random(5);
    HostImage source = MakeRandomHostImage(15, 10, 3, random);
    WriteImage(Path("good.png"), source, kImageFormatPng);
    // Kept in memory as the bytes good.png was written with; each round compares the file with
    // them to show that the input is unharmed.
    std::vector<uint8_t> png = PlainPngOf(source);
    // A PNG's signature and header chunk take the first 33 bytes, so 100 bytes keep the size
    // readable and break off later in the file.
    WriteFileBytesAt(Path("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + 100));
    WriteImage(Path("whole.bmp"), source, kImageFormatBmp);
    std::vector<uint8_t> bmp = ReadFileBytesAt(Path("whole.bmp"));
    // A row of 15 RGB pixels takes 45 bytes, padded to 48. Ten rows and the 54 bytes of headers
    // make 534, and without the last 20 the file has 514: the two numbers in the message expected
    // below.
    WriteFileBytesAt(Path("cut.bmp"), std::vector<uint8_t>(bmp.begin(), bmp.end() - 20));
    std::string text = "not an image at all";
    WriteFileBytesAt(Path("notes.png"), std::vector<uint8_t>(text.begin(), text.end()));
    // Two folders with picture names: one to be given as an input, the other to stand in the way
    // of an output.
    ASSERT_TRUE(IsDone(CreateFolderPath(Path("folder.png"))));
    ASSERT_TRUE(IsDone(CreateFolderPath(Path("taken.png"))));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytesAt(Path("existing.png"), old);
    WriteFileBytesAt(Path("plain"), old);
    // A hard link is a second name for the same file. Comparing paths as text can't see that, so
    // the refusal has to look at the files themselves.
    std::filesystem::create_hard_link(Path("good.png"), Path("linked.png"));
    const std::string refusal = ": refusing to overwrite the input with its own result\n";
    // A path below a plain file cannot be created: the system says so in its own words.
    const std::string belowFile =
        PluginIsBuiltIn() ? "a part of the path is not a folder" : "no such file or folder";

    // Each case is one input, one output and the complete error text expected. An output that
    // starts with --out-dir= is passed as that option; any other goes after -o.
    const struct {
        std::string input;
        std::string output;
        std::string message;
    } cases[] = {
        {Path("missing.png"), Path("existing.png"),
         "orbelune: " + Path("missing.png") + ": cannot read: no such file or folder\n"},
        {Path("notes.png"), Path("existing.png"),
         "orbelune: " + Path("notes.png") + ": " + NotAnImageReason() + "\n"},
        {Path("cut.png"), Path("existing.png"),
         "orbelune: " + Path("cut.png") + ": truncated PNG image\n"},
        {Path("cut.bmp"), Path("existing.png"),
         "orbelune: " + Path("cut.bmp") +
             ": truncated BMP image (15 x 10 pixels need at least 534 bytes; the file has 514)\n"},
        {Path("good.png"), Path("no-such-folder") + Separator() + "x.png",
         "orbelune: " + Path("no-such-folder") + Separator() +
             "x.png: cannot write: no such file or folder\n"},
        {Path("good.png"), Path("taken.png"),
         "orbelune: " + Path("taken.png") + ": cannot write: is a folder\n"},
        {Path("good.png"), Path("good.png"),
         "orbelune: " + Path("good.png") +
             ": refusing to overwrite the input with its own "
             "result\n"},
        // The same file under another name: a "." in the path, another link to it.
        {Path("good.png"), folder.directory + "." + Separator() + "good.png",
         "orbelune: " + Path("good.png") + refusal},
        {Path("good.png"), Path("linked.png"), "orbelune: " + Path("good.png") + refusal},
        {Path("linked.png"), Path("good.png"), "orbelune: " + Path("linked.png") + refusal},
        // A failure of the run, not of its command line: status 1, not 2.
        {Path("good.png"), "--out-dir=" + Path("plain") + Separator() + "below",
         "orbelune: " + Path("plain") + Separator() +
             "below: cannot create the folder: " + belowFile + "\n"},
    };
    // Listed after all the files of the cases are in place and before the first run. Each round
    // must end with these same names, so a temporary file left by one case fails that case.
    std::vector<std::string> before = ListFolder(folder.directory);
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"apply", c.input, "--settings-dir", settings};
        if (c.output.rfind("--out-dir=", 0) == 0) {
            arguments.push_back(c.output);
        } else {
            arguments.push_back("-o");
            arguments.push_back(c.output);
        }
        HostRun run = RunHost(arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ListFolder(folder.directory), before) << c.message;
        // The listing above shows just the names in the test's folder, so the folder that blocks
        // the output is looked into separately.
        EXPECT_TRUE(ListFolder(Path("taken.png")).empty());
        EXPECT_EQ(ReadFileBytesAt(Path("existing.png")), old);
        EXPECT_EQ(ReadFileBytesAt(Path("good.png")), png);
        EXPECT_EQ(ReadFileBytesAt(Path("plain")), old);
    }

    // A folder is taken for the images in it, whose results -o has no place for.
    HostRun folderToFile = RunHost(
        {"apply", Path("folder.png"), "-o", Path("existing.png"), "--settings-dir", settings});
    // Status 2 marks a command line that can't be carried out as it stands, unlike the failures
    // above, which come up while a file is processed and give 1.
    EXPECT_EQ(folderToFile.status, 2);
    EXPECT_EQ(folderToFile.err, "orbelune: '" + Path("folder.png") +
                                    "' is a folder, which needs --out-dir DIR or --suffix TEXT\n"
                                    "Try 'orbelune apply --help' for more information.\n");
    EXPECT_EQ(ReadFileBytesAt(Path("existing.png")), old);

    // With --out-dir the output takes the input's name, which must name a format.
    WriteImage(Path("image.data"), source, kImageFormatPng);
    HostRun nameless = RunHost(
        {"apply", Path("image.data"), "--out-dir", Path("named"), "--settings-dir", settings});
    // The content is a proper PNG, but the name of the output would end in .data, and the format
    // to write is taken from that name. It counts as a failure of this one file, hence status 1.
    EXPECT_EQ(nameless.status, 1);
    EXPECT_EQ(nameless.err, "orbelune: " + Path("image.data") +
                                ": cannot tell the output format of '" + Path("named") +
                                Separator() + "image.data' (use " + WritableExtensionsText() +
                                ")\n");
    EXPECT_TRUE(ListFolder(Path("named")).empty());

    // The other inputs are still processed; the status tells that one failed.
    HostRun run = RunHost({"apply", Path("missing.png"), Path("good.png"), Path("notes.png"),
                           "--out-dir", Path("results"), "--settings-dir", settings});
    // The good file stands between two bad ones, so the run has to go on after the first failure
    // and must not lose its result at the last. One failed file is enough for status 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ListFolder(Path("results")), std::vector<std::string>{"good.png"});
    EXPECT_EQ(run.out, Path("good.png") + " -> " + Path("results") + Separator() +
                           "good.png (15 x 10, RGB)\n");
}

TEST_F(HostCommandsTest, SizesThePluginCannotTakeAreRefusedFromTheHeader) {
    // Files with a header and no pixel data: a size the plug-in cannot take is refused before
    // the decoder looks for a pixel, so the message is the size's; a size it takes is decoded,
    // and the missing data shows.
    const struct {
        // The plug-in's limit of 2 GiB is 2147483648 bytes. At three bytes a pixel the map of
        // 30000 x 30000 needs 2.7 billion and is refused, while 20000 x 20000 needs 1.2 billion
        // and passes, so with WebP as output it is the format's own limit that refuses it.
        int32_t width, height, channels;
        std::string message;
        // Most cases leave this out and write a PNG; the others name a format whose limit on a
        // side is to be met or passed by one, such as 65500 for JPEG with a width of 65501.
        std::string output = "out.png";
    } cases[] = {
        {30000, 30000, 1,
         "30000 x 30000 pixels is too large for the plug-in (its buffers must stay under 2 GiB)"},
        // The map's rows of 60000 bytes: 2.4 GB; rows of 48000 bytes: 1.92 GB, which it takes.
        {20000, 40000, 1,
         "20000 x 40000 pixels is too large for the plug-in (its buffers must stay under 2 GiB)"},
        {16000, 40000, 1, "corrupt PNG image (no IDAT)"},
        {100, 100, 1, "corrupt PNG image (no IDAT)"},
        // A size the output format cannot hold is refused from the header too.
        {20000, 20000, 1,
         "20000 x 20000 pixels is too large for WebP (at most 16383 pixels a side)", "out.webp"},
        {16383, 100, 1, "corrupt PNG image (no IDAT)", "out.webp"},
        {65501, 10, 3, "65501 x 10 pixels is too large for JPEG (at most 65500 pixels a side)",
         "out.jpg"},
        {10, 65536, 1, "10 x 65536 pixels is too large for TGA (at most 65535 pixels a side)",
         "out.tga"},
        {10, 65536, 1, "corrupt PNG image (no IDAT)", "out.tif"},
    };
    for (const auto& c : cases) {
        // The file is tiny whatever size its header claims, so the test needs neither the disk
        // space nor the memory such a picture would take.
        WriteFileBytesAt(Path("huge.png"), EncodePngHeaderOnly(c.width, c.height, c.channels));
        // Clears whatever an earlier test left in the global hooks, so that no planned failure
        // changes the message.
        ResetHostHooks();
        HostRun run =
            RunHost({"apply", Path("huge.png"), "-o", Path(c.output), "--settings-dir", settings});
        EXPECT_EQ(run.status, 1) << c.message;
        // The whole error output is compared, so the size must be reported once, without a second
        // message from the decoder.
        EXPECT_EQ(run.err, "orbelune: " + Path("huge.png") + ": " + c.message + "\n");
        EXPECT_FALSE(FileExistsAt(Path(c.output)));
    }
}

TEST_F(HostCommandsTest, RunningOutOfMemoryFailsOneFileCleanly) {
    std::mt19937 random(15);
    HostImage source = MakeRandomHostImage(11, 7, 2, random);
    WriteImage(Path("a.png"), source, kImageFormatPng);
    HostImage expected = ExpectedFilterResult(source, kDefaultSettings);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::vector<std::string> before;
    // Each round lets a later allocation fail. If a run makes 12 of them, rounds 1 to 12 each
    // break one; in round 13 the planned failure isn't reached, the run succeeds and the loop
    // ends. The number of allocations therefore needn't be known here.
    for (int failAt = 1;; ++failAt) {
        // Written anew in each round, because a round that survives its failure replaces the file
        // with a real result.
        WriteFileBytesAt(Path("b.png"), old);
        before = ListFolder(folder.directory);
        ResetHostHooks();
        g_hostHooks.failAllocationNumber = failAt;
        HostRun run =
            RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings});
        // The hook's number stands at 0 once the planned failure has happened. It has to be read
        // before the reset on the next line, which would wipe out the answer.
        bool failed = g_hostHooks.failAllocationNumber == 0;
        // Reset before the checks, so that listing folders and loading pictures below run without
        // a planned failure.
        ResetHostHooks();
        // Holds for both outcomes: b.png exists before the run, so a success replaces it under the
        // same name, and a failure must leave no other name behind.
        EXPECT_EQ(ListFolder(folder.directory), before) << failAt;
        // Some failures are survived (the decoder's test for another format cannot run);
        // then the result must be whole.
        if (run.status == 0) {
            ExpectSameImage(LoadImageFile(Path("b.png")), expected, std::to_string(failAt));
            // A success without the planned failure means that each allocation of the run has had
            // its turn.
            if (!failed)
                break;
            continue;
        }
        EXPECT_EQ(run.status, 1) << failAt;
        EXPECT_EQ(run.err, "orbelune: " + Path("a.png") + ": out of memory\n") << failAt;
        EXPECT_EQ(ReadFileBytesAt(Path("b.png")), old) << failAt;
        // A run that fails although no failure was triggered has another cause. Without this stop
        // the loop would go on for ever, as later numbers wouldn't be reached either.
        ASSERT_TRUE(failed);
    }
}

TEST_F(HostCommandsTest, AFullDiskLeavesTheOldOutput) {
    std::mt19937 random(16);
    // Random pixels hardly compress: 20 x 20 RGB pixels are 1200 bytes, so the output is sure to
    // pass the limit of 50 bytes set below and the write breaks off in the middle.
    WriteImage(Path("a.png"), MakeRandomHostImage(20, 20, 3, random), kImageFormatPng);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytesAt(Path("b.png"), old);
    std::vector<std::string> before = ListFolder(folder.directory);
    ResetHostHooks();
    g_hostHooks.writeByteLimit = 50;
    HostRun run =
        RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings});
    ResetHostHooks();
    EXPECT_EQ(run.status, 1);
    // The message must name the output, not the input. The reason after the colon is left open,
    // and shown if the check fails.
    EXPECT_TRUE(Contains(run.err, "orbelune: " + Path("b.png") + ": cannot write: ")) << run.err;
    EXPECT_EQ(ReadFileBytesAt(Path("b.png")), old);
    EXPECT_EQ(ListFolder(folder.directory), before);
}

TEST_F(HostCommandsTest, SettingsAreShownAndUpdatedInPlace) {
    std::string file = settings + Separator() + "tuvanel.dat";
    HostRun run = RunHost({"settings", "--settings-dir", settings});
    EXPECT_EQ(run.status, 0);
    // The values are printed as radius, tone, blur, degree and then reserved, while the file
    // stores reserved second. The order here is thus not that of the numbers passed to
    // EncodeSettings.
    EXPECT_EQ(run.out, "settings file: " + file +
                           " (not present: the plug-in uses its defaults)\n"
                           "radius=36\ntone=80\nblur=1\ndegree=60\nreserved=12 (kept, unused)\n");
    // Showing the settings must not create the file that it reports as not present.
    EXPECT_TRUE(ListFolder(settings).empty());

    // Radius 150 and degree 400 are out of range and have to be shown as stored, with a remark,
    // rather than pulled into the range. Reserved -99 gets no remark.
    WriteFileBytesAt(file, EncodeSettings({150, -99, 80, 1, 400}));
    run = RunHost({"settings", "--settings-dir", settings});
    EXPECT_EQ(run.out, "settings file: " + file +
                           "\n"
                           "radius=150 (outside 1 to 100; the filter uses it as stored)\n"
                           "tone=80\nblur=1\n"
                           "degree=400 (outside 0 to 359; the filter uses it as stored)\n"
                           "reserved=-99 (kept, unused)\n");
    // Radius is given twice and the last one counts, so 6 is stored. Reserved, tone and blur
    // aren't named and keep -99, 80 and 1; radius 150 and degree 400 are replaced by values within
    // their ranges.
    run = RunHost({"settings", "--settings-dir", settings, "radius=5", "degree=359", "radius=6"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytesAt(file), EncodeSettings({6, -99, 80, 1, 359}));
    EXPECT_EQ(ListFolder(settings), std::vector<std::string>{"tuvanel.dat"});

    // Four bytes are just the first field: a little-endian radius of 7.
    WriteFileBytesAt(file, {7, 0, 0, 0});
    run = RunHost({"settings", "--settings-dir", settings});
    EXPECT_TRUE(Contains(run.out, " (damaged: 4 bytes instead of 20)\nradius=7\n")) << run.out;
    // The values shown, those the plug-in takes from the short file, are the ones kept.
    run = RunHost({"settings", "--settings-dir", settings, "tone=0"});
    // The update writes a complete record of 20 bytes. The missing fields are stored as the zeros
    // that were shown, not as the defaults 12, 80, 1 and 60, so that changing one value doesn't
    // silently change the others.
    EXPECT_EQ(ReadFileBytesAt(file), EncodeSettings({7, 0, 0, 0, 0}));

    // A new folder is created; a usage error changes nothing.
    std::string fresh = Path("fresh") + Separator() + "settings";
    run = RunHost({"settings", "--settings-dir", fresh, "blur=0"});
    EXPECT_EQ(run.status, 0) << run.err;
    // With no file to start from, the values not given are the defaults; only blur differs from
    // them.
    EXPECT_EQ(ReadFileBytesAt(fresh + Separator() + "tuvanel.dat"),
              EncodeSettings({36, 12, 80, 0, 60}));
    run = RunHost({"settings", "--settings-dir", fresh, "blur=0", "tone=101"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orbelune: tone must be from 0 to 100, not 101\n"
                       "Try 'orbelune settings --help' for more information.\n");
    // All the values are checked before anything is written, so one bad value leaves the file as
    // it was.
    EXPECT_EQ(ReadFileBytesAt(fresh + Separator() + "tuvanel.dat"),
              EncodeSettings({36, 12, 80, 0, 60}));

    // The folder is given as a folder; the separator is the host's to add.
    run = RunHost({"settings", "--settings-dir", Path("a-file") + Separator() + "below", "blur=2"});
    // Despite its name, nothing called a-file exists yet, so it is created as a folder with
    // 'below' in it.
    EXPECT_EQ(run.status, 0) << run.err;
    WriteFileBytesAt(Path("plain-file"), {1});
    run = RunHost({"settings", "--settings-dir", Path("plain-file"), "blur=2"});
    // Here the name does belong to a file, so the settings file can't be put below it. That is a
    // failure of the run, with status 1, and the file keeps its one byte.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFileBytesAt(Path("plain-file")), std::vector<uint8_t>{1});
}

TEST_F(HostCommandsTest, InfoNamesThePluginAndTheSettingsFile) {
    HostRun run = RunHost({"info", "--settings-dir", settings});
    std::string file = settings + Separator() + "tuvanel.dat";
    std::string settingsLine =
        "settings file: " + file + " (not present: the plug-in uses its defaults)\n";
    // Loaded a second time by the test itself, to learn the location the report should name: it
    // differs between the built-in filter and the DLL.
    Plugin plugin;
    HostStatus loaded = LoadPlugin("", &plugin);
    ASSERT_EQ(StatusIsDone(loaded), 1) << loaded.reason;
    // Both facts are taken out before the plug-in is unloaded, since its functions and its record
    // can't be relied on afterwards. The ASSERT comes after the unloading, so a missing title
    // doesn't leave the plug-in loaded.
    bool hasTitle = plugin.getTitle != nullptr;
    std::string location = plugin.location;
    UnloadPlugin(&plugin);
    ASSERT_TRUE(hasTitle) << "the plug-in exports FilterGetTitle";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "plug-in: " + location + "\ntitle: Orbelune\nlist values: 1 10\n" + settingsLine);
}

TEST_F(HostCommandsTest, UsageErrorsExitWithTwoAndAHint) {
    // Neither picture exists in this test, yet the message is about the radius: options are
    // checked before files are opened.
    HostRun run = RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--radius", "0"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orbelune: --radius must be from 1 to 100, not 0\n"
                       "Try 'orbelune apply --help' for more information.\n");
    EXPECT_EQ(run.out, "");
    run = RunHost({"bogus"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orbelune: unknown command 'bogus'\n"
                       "Try 'orbelune --help' for more information.\n");
    run = RunHost({"apply", "--help"});
    // Help that was asked for is a result, not an error, so it comes with status 0 on the standard
    // output.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Contains(
        run.out, "Usage: orbelune apply INPUT... (-o OUTPUT | --out-dir DIR | --suffix TEXT)"));
    run = RunHost({"--version"});
    EXPECT_EQ(run.status, 0);
    // A search from position 0 backwards matches at the start alone, so this asks whether the
    // output begins with the text.
    EXPECT_EQ(run.out.rfind("orbelune 0.", 0), 0u) << run.out;
    // The project's version, as the packages and the Windows version blocks carry it.
    EXPECT_EQ(run.out.rfind("orbelune " ORBELUNE_TEST_VERSION " (", 0), 0u) << run.out;
}

// What `settings` and `info` show is what a run applies: the plug-in is loaded once per run, so a
// short file fills only the leading fields of its zeroed record, and a file it cannot open means
// its defaults. An override starts from those same values.
TEST_F(HostCommandsTest, TheSettingsShownAreTheSettingsApplied) {
    // Each case puts a different file, or a folder, in the place of the settings file. 'settings',
    // 'info' and 'apply' are then run on it, and what the first two print is held against what the
    // third does to the picture.
    std::mt19937 random(14);
    HostImage source = MakeRandomHostImage(23, 17, 3, random);
    WriteImage(Path("a.png"), source, kImageFormatPng);
    const std::string file = settingsFile;
    const std::string zero = " (not in the file: the plug-in leaves it 0)";
    const std::string outside = " (outside 1 to 100; the filter uses it as stored)";
    const std::string passes = "note: tone is 0: the image will pass through unchanged\n";
    // A complete record of 20 bytes followed by three more, 23 in all. The first 20 are still
    // used, so the values apply although the file is called damaged.
    std::vector<uint8_t> longer = EncodeSettings({9, 8, 7, 6, 5});
    longer.insert(longer.end(), {1, 2, 3});
    const struct {
        const char* what;
        int folder; // 1: a folder stands where the file would be
        // Numbers are stored with the low byte first. In the case 'half of tone' the record ends
        // after two of tone's four bytes, 0x2C and 0x01; with zeros for the other two they read as
        // 0x012C, which is 300.
        std::vector<uint8_t> bytes;
        // In stored order: radius, reserved, tone, blur, degree. The reference filter is run with
        // these values, so they must be what the plug-in takes from the bytes, including values
        // out of range such as tone 300.
        ReliefSettings applied;
        std::string shown;    // `settings` after the file's line
        std::string fileLine; // the file's line of `settings` and `info`
        std::string note;     // what apply says first about the file
    } cases[] = {
        {"empty",
         0,
         {},
         {0, 0, 0, 0, 0},
         "radius=0" + outside + zero + "\ntone=0" + zero + "\nblur=0" + zero + "\ndegree=0" + zero +
             "\nreserved=0 (kept, unused)" + zero + "\n" + passes,
         file + " (damaged: 0 bytes instead of 20)",
         "damaged: 0 bytes instead of 20; the plug-in fills what is missing with zeros (radius=0, "
         "tone=0, blur=0, degree=0)"},
        {"radius only",
         0,
         {50, 0, 0, 0},
         {50, 0, 0, 0, 0},
         "radius=50\ntone=0" + zero + "\nblur=0" + zero + "\ndegree=0" + zero +
             "\nreserved=0 (kept, unused)" + zero + "\n" + passes,
         file + " (damaged: 4 bytes instead of 20)",
         "damaged: 4 bytes instead of 20; the plug-in fills what is missing with zeros (tone=0, "
         "blur=0, degree=0)"},
        {"half of tone",
         0,
         {20, 0, 0, 0, 3, 0, 0, 0, 0x2C, 0x01},
         {20, 3, 300, 0, 0},
         "radius=20\ntone=300 (outside 0 to 100; the filter uses it as stored) (only 2 of its 4 "
         "bytes in the file: the plug-in leaves the others 0)\nblur=0" +
             zero + "\ndegree=0" + zero + "\nreserved=3 (kept, unused)\n",
         file + " (damaged: 10 bytes instead of 20)",
         "damaged: 10 bytes instead of 20; the plug-in fills what is missing with zeros "
         "(tone=300, blur=0, degree=0)"},
        {"longer",
         0,
         longer,
         {9, 8, 7, 6, 5},
         "radius=9\ntone=7\nblur=6\ndegree=5\nreserved=8 (kept, unused)\n",
         file + " (damaged: 23 bytes instead of 20)",
         "damaged: 23 bytes instead of 20"},
        {"folder",
         1,
         {},
         kDefaultSettings,
         "radius=36\ntone=80\nblur=1\ndegree=60\nreserved=12 (kept, unused)\n",
         file + " (cannot be opened (is a folder): the plug-in uses its defaults)",
         "cannot be opened (is a folder): the plug-in uses its defaults"},
    };
    for (const auto& c : cases) {
        // The case before may have left a file or a folder under this name. Both removals are
        // tried and their results ignored, as at least one of them finds nothing to remove.
        RemoveFilePath(file);
        RemoveFolderPath(file);
        if (c.folder)
            ASSERT_TRUE(IsDone(CreateFolderPath(file)));
        else
            WriteFileBytesAt(file, c.bytes);

        HostRun shown = RunHost({"settings", "--settings-dir", settings});
        EXPECT_EQ(shown.status, 0) << c.what << shown.err;
        // The damage is part of the standard output here, in the line of the file; apply reports
        // it as a note on the error output instead.
        EXPECT_EQ(shown.out, "settings file: " + c.fileLine + "\n" + c.shown) << c.what;
        EXPECT_EQ(shown.err, "") << c.what;

        HostRun info = RunHost({"info", "--settings-dir", settings});
        EXPECT_EQ(info.status, 0) << c.what << info.err;
        std::string infoTail = "settings file: " + c.fileLine + "\n";
        // 'info' lists the values just when a file was read whose size isn't 20 bytes. For the
        // folder it stops after the line that says the defaults are used.
        if (!c.folder && c.bytes.size() != 20)
            infoTail += c.shown;
        // Checked first because the start of the tail is found by subtraction; with an output
        // shorter than the tail the unsigned difference would wrap round to a huge position.
        ASSERT_GE(info.out.size(), infoTail.size()) << c.what;
        // Only the end is compared, as the lines before it describe the plug-in and depend on the
        // build.
        EXPECT_EQ(info.out.substr(info.out.size() - infoTail.size()), infoTail) << c.what;

        std::string fileNote = "orbelune: " + file + ": note: " + c.note + "\n";
        HostRun run =
            RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings});
        EXPECT_EQ(run.status, 0) << c.what << run.err;
        // The note about the file comes first, then the one about tone 0, if it applies. The tone
        // that counts is the one the plug-in ends up with, so a file that is too short to hold it
        // gives both notes.
        EXPECT_EQ(run.err, fileNote + (c.applied.tone == 0 ? kToneZeroNote : "")) << c.what;
        ExpectSameImage(LoadImageFile(Path("b.png")), ExpectedFilterResult(source, c.applied),
                        c.what);
        // With tone 0 the result must be the source itself, which checks the note's promise
        // without relying on the reference filter.
        if (c.applied.tone == 0)
            ExpectSameImage(LoadImageFile(Path("b.png")), source, c.what);

        // Overrides replace the values given and keep the rest as the plug-in reads them.
        for (const auto& change : std::vector<std::pair<const char*, int32_t>>{
                 {"--radius", 10}, {"--tone", 100}, {"--degree", 200}}) {
            ReliefSettings expected = c.applied;
            // The conditional expression below yields the field itself, not a copy of its value,
            // so the assignment at its end changes the chosen field of 'expected'.
            std::string option = change.first;
            (option == "--radius" ? expected.radius
             : option == "--tone" ? expected.tone
                                  : expected.degree) = change.second;
            run = RunHost({"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings,
                           option, std::to_string(change.second)});
            EXPECT_EQ(run.status, 0) << c.what << option << run.err;
            // An override doesn't hide the damage: the note about the file stays. The other note
            // goes away when the override is the tone, since 100 then replaces the 0 that the
            // short file gave.
            EXPECT_EQ(run.err, fileNote + (expected.tone == 0 ? kToneZeroNote : ""))
                << c.what << option;
            ExpectSameImage(LoadImageFile(Path("b.png")), ExpectedFilterResult(source, expected),
                            std::string(c.what) + " " + option);
        }
        run = RunHost(
            {"apply", Path("a.png"), "-o", Path("b.png"), "--settings-dir", settings, "--quiet"});
        EXPECT_EQ(run.out + run.err, "") << c.what;
    }
    // The last case leaves a folder where the settings file would be.
    RemoveFolderPath(file);
}

TEST_F(HostCommandsTest, JobsGiveTheSameFilesAndLinesAsOneJob) {
    std::mt19937 random(17);
    const char* const extensions[] = {"png", "tga", "bmp", "jpg"};
    const ImageFormat formats[] = {kImageFormatPng, kImageFormatTga, kImageFormatBmp,
                                   kImageFormatJpeg};
    std::vector<std::string> inputs;
    for (int file = 0; file < 14; ++file) {
        int kind = file % 4;
        int32_t width = std::uniform_int_distribution<int32_t>(1, 90)(random);
        int32_t height = std::uniform_int_distribution<int32_t>(1, 70)(random);
        // The kind is the remainder of the same division, so PNG files are grey, TGA files grey
        // with alpha, and BMP files RGB. JPEG, the fourth kind, is held at three channels, as it
        // has no alpha.
        int32_t channels = kind == 3 ? 3 : 1 + file % 4;
        std::string name = "in" + std::to_string(file) + "." + extensions[kind];
        WriteImage(Path(name), MakeRandomHostImage(width, height, channels, random), formats[kind]);
        inputs.push_back(Path(name));
    }
    // A file that fails to read, one that fails to decode, and one with a note, among the rest.
    inputs.insert(inputs.begin() + 3, Path("missing.png"));
    WriteFileBytesAt(Path("notes.png"), {'n', 'o', 't', 'e', 's'});
    inputs.insert(inputs.begin() + 7, Path("notes.png"));
    // 16-bit samples going into a PNG: the DLL's 8-bit rows lead to a note about them, the
    // built-in filter keeps them as they are.
    std::vector<uint16_t> samples(5 * 4 * 3, 40000);
    WriteFileBytesAt(Path("deep.png"), EncodePlainPng(5, 4, 3, 16, samples));
    inputs.insert(inputs.begin() + 9, Path("deep.png"));
    // A photo to be turned upright, a JPEG and a TIFF cut in their pixels, a TIFF, and (where
    // the build has it) a WebP, encoded in memory rather than by rows.
    ImageMetadata turned{};
    // The orientation is set twice, in the EXIF block that goes into the file and in the decoded
    // field beside it; both say 6, a quarter turn, so the two sides of the picture change places.
    turned.blobs[kMetadataExif] = MakeOrientationExif(6);
    turned.orientation = 6;
    std::vector<uint8_t> file;
    std::vector<std::string> notes;
    ASSERT_TRUE(IsDone(SaveImage(MakeRandomHostImage(23, 17, 3, random), turned, kImageFormatJpeg,
                                 kDefaultEncoderSettings, &file, &notes)));
    WriteFileBytesAt(Path("turned.jpg"), file);
    inputs.insert(inputs.begin() + 5, Path("turned.jpg"));
    for (ImageFormat format : {kImageFormatJpeg, kImageFormatTiff}) {
        std::string name = format == kImageFormatJpeg ? "cut.jpg" : "cut.tif";
        ASSERT_TRUE(IsDone(EncodeImage(MakeRandomHostImage(40, 30, 3, random), format, 90, &file)));
        WriteFileBytesAt(Path("whole-" + name), file);
        // Two thirds of the file remain, enough for the headers, so the fault shows while the
        // pixels are decoded. A run with several jobs has then already begun work on other files.
        file.resize(file.size() * 2 / 3);
        WriteFileBytesAt(Path(name), file);
    }
    // Each insertion moves the inputs after it one place on. The exact places don't matter as long
    // as they lie within the list and the odd files stand between ordinary ones.
    inputs.insert(inputs.begin() + 11, Path("cut.jpg"));
    inputs.insert(inputs.begin() + 2, Path("whole-cut.tif"));
    inputs.insert(inputs.begin() + 13, Path("cut.tif"));
    if (PluginIsBuiltIn()) {
        ASSERT_TRUE(IsDone(
            EncodeImage(MakeRandomHostImage(31, 9, 4, random), kImageFormatWebp, 90, &file)));
        WriteFileBytesAt(Path("in.webp"), file);
        inputs.insert(inputs.begin() + 6, Path("in.webp"));
    }

    // Runs the same inputs with the given job options into a folder of their own and returns the
    // output with that folder's name replaced by OUT, so that the texts of two runs can be
    // compared directly. An empty list of options leaves the number of jobs to the program.
    auto runWith = [&](const std::vector<std::string>& jobs, const std::string& out) {
        std::vector<std::string> arguments = {"apply"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(),
                         {"--out-dir", Path(out), "--settings-dir", settings, "--degree", "200"});
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        HostRun run = RunHost(arguments);
        // The output folder's name is the one difference the lines may show.
        for (std::string* text : {&run.out, &run.err})
            for (size_t at; (at = text->find(Path(out))) != std::string::npos;)
                text->replace(at, Path(out).size(), "OUT");
        return run;
    };
    HostRun one = runWith({"--jobs", "1"}, "one");
    EXPECT_EQ(one.status, 1);
    // Of the 21 inputs, missing.png, notes.png, cut.jpg and cut.tif fail, which leaves 17 result
    // lines: the 14 ordinary files, deep.png, turned.jpg and whole-cut.tif. The WebP file of the
    // native build makes it 18.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), PluginIsBuiltIn() ? 18 : 17);
    EXPECT_TRUE(Contains(one.err, "missing.png: cannot read")) << one.err;
    EXPECT_TRUE(Contains(one.err, "cut.jpg: ")) << one.err;
    // The picture was saved as 23 x 17; turned upright it is 17 x 23.
    EXPECT_TRUE(Contains(one.out, "turned.jpg -> OUT" + Separator() + "turned.jpg (17 x 23, RGB)"))
        << one.out;
    for (const auto& jobs :
         std::vector<std::vector<std::string>>{{"--jobs", "4"}, {"--jobs", "2"}, {}}) {
        std::string out = jobs.empty() ? "default" : "jobs" + jobs[1];
        HostRun many = runWith(jobs, out);
        EXPECT_EQ(many.status, one.status) << out;
        // Files done side by side may finish in any order, but the lines must come out as with one
        // job. Comparing the whole text checks their order as well as their content.
        EXPECT_EQ(many.out, one.out) << out;
        EXPECT_EQ(many.err, one.err) << out;
        // An ASSERT, because the loop below reads each name from both folders and would make
        // little sense if the lists differed.
        ASSERT_EQ(ListFolder(Path(out)), ListFolder(Path("one"))) << out;
        for (const std::string& name : ListFolder(Path("one")))
            EXPECT_EQ(ReadFileBytesAt(Path(out) + Separator() + name),
                      ReadFileBytesAt(Path("one") + Separator() + name))
                << out << " " << name;
    }
}

TEST_F(HostCommandsTest, AFileOnItsOwnGivesWhatABatchGives) {
    // One file at a time, the native build streams rows where its codecs can; side by side,
    // every file is decoded and encoded whole. Both give the same files and lines, for every
    // layout, setting and damage.
    std::mt19937 random(23);
    // One input file with the extra options of its run. The bytes are kept rather than a picture,
    // because many cases are damaged on purpose and could not be encoded that way.
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        std::vector<std::string> options;
    };
    std::vector<Case> cases;
    const char* const extensions[] = {"png", "jpg", "tif"};
    const ImageFormat formats[] = {kImageFormatPng, kImageFormatJpeg, kImageFormatTiff};
    for (int kind = 0; kind < 3; ++kind) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            // JPEG has no alpha, so its grey and RGB layouts are the two that are tried.
            if (formats[kind] == kImageFormatJpeg && (channels == 2 || channels == 4))
                continue;
            int32_t width = std::uniform_int_distribution<int32_t>(1, 60)(random);
            int32_t height = std::uniform_int_distribution<int32_t>(1, 50)(random);
            HostImage image = MakeRandomHostImage(width, height, channels, random);
            std::vector<uint8_t> file;
            ASSERT_TRUE(IsDone(EncodeImage(image, formats[kind], 90, &file)));
            std::string name = std::string("c") + std::to_string(channels) + "." + extensions[kind];
            // Five cases come from each picture, told apart by the start of the name: as it is,
            // with quality 40 and compression 9, with compression 0 and no turning, cut short, and
            // damaged. The options go to all three formats, also where a format has no use for one
            // of them.
            cases.push_back({name, file, {}});
            cases.push_back({"q" + name, file, {"--quality", "40", "--compression", "9"}});
            cases.push_back({"k" + name, file, {"--no-auto-orient", "--compression", "0"}});
            // Cut in the middle of the pixels, and damaged there.
            std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 2 / 3));
            cases.push_back({"cut" + name, cut, {}});
            std::vector<uint8_t> damaged = file;
            // Eight bytes in the middle are changed. Exclusive or with a value other than 0 alters
            // each byte whatever it was, so the damage can't come out as no change by chance.
            for (size_t at = damaged.size() / 2; at < damaged.size() / 2 + 8; ++at)
                damaged[at] ^= 0x5A;
            // Whether such a file still decodes depends on where the bytes fall. The test doesn't
            // presume it: it asks that both ways of running agree, on the error or on the picture.
            cases.push_back({"bad" + name, damaged, {}});
        }
    }
    std::vector<uint16_t> deep(9 * 4 * 4, 0);
    for (uint16_t& sample : deep)
        sample = uint16_t(random());
    cases.push_back({"deep.png", EncodePlainPng(9, 4, 4, 16, deep), {}});
    // Photos turned upright are taken whole; one at a time they are encoded into the file.
    for (int kind = 0; kind < 3; ++kind) {
        ImageMetadata turned{};
        turned.blobs[kMetadataExif] = MakeOrientationExif(6);
        turned.orientation = 6;
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        ASSERT_TRUE(IsDone(SaveImage(MakeRandomHostImage(13, 8, 3, random), turned, formats[kind],
                                     kDefaultEncoderSettings, &file, &notes)));
        std::string name = std::string("turned.") + extensions[kind];
        cases.push_back({name, file, {}});
        // The same file with turning switched off.
        cases.push_back({"kept" + name, file, {"--no-auto-orient"}});
    }
    // A small second input for the batch runs, since a single file would not be processed side by
    // side with another.
    WriteImage(Path("companion.png"), MakeRandomHostImage(3, 2, 3, random), kImageFormatPng);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        WriteFileBytesAt(Path(c.name), c.file);
        // Returns nothing, as the ASSERT inside requires; the run is stored in aloneRun or
        // batchRun, chosen by how the folder's name begins.
        auto runIn = [&](const std::string& out, std::vector<std::string> inputs,
                         const char* jobs) {
            ASSERT_TRUE(IsDone(CreateFolderPath(Path(out))));
            // An older output is put in place first, so that a failed run can be seen to leave it
            // alone and a successful one to replace it.
            WriteFileBytesAt(Path(out) + Separator() + c.name, old);
            std::vector<std::string> arguments = {"apply"};
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            arguments.insert(arguments.end(), {"--out-dir", Path(out), "--settings-dir", settings,
                                               "--degree", "200", "--jobs", jobs});
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            HostRun run = RunHost(arguments);
            // Only the case's lines, with the folder's name taken out.
            for (std::string* text : {&run.out, &run.err}) {
                std::string kept;
                size_t start = 0;
                // Goes through the text line by line and keeps the lines that don't mention the
                // companion; each kept line includes its newline. Without this the batch run would
                // always have one line more than the run alone.
                for (size_t end; (end = text->find('\n', start)) != std::string::npos;
                     start = end + 1) {
                    std::string line = text->substr(start, end + 1 - start);
                    if (!Contains(line, "companion"))
                        kept += line;
                }
                for (size_t at; (at = kept.find(Path(out))) != std::string::npos;)
                    kept.replace(at, Path(out).size(), "OUT");
                *text = kept;
            }
            if (out.rfind("alone", 0) == 0) {
                aloneRun = run;
            } else {
                batchRun = run;
            }
        };
        std::string aloneFolder = "alone-" + c.name, batchFolder = "batch-" + c.name;
        runIn(aloneFolder, {Path(c.name)}, "1");
        runIn(batchFolder, {Path(c.name), Path("companion.png")}, "2");
        EXPECT_EQ(aloneRun.err, batchRun.err) << c.name;
        EXPECT_EQ(aloneRun.out, batchRun.out) << c.name;
        // A result line holds an arrow between input and output, so the lack of one means the file
        // failed. This is read from the run alone; the comparison above has already checked the
        // batch run against it.
        int failed = !Contains(aloneRun.out, "->");
        // One name in the folder, after a success as after a failure: a temporary file that the
        // rows were streamed into must be gone either way.
        EXPECT_EQ(ListFolder(Path(aloneFolder)), std::vector<std::string>{c.name}) << c.name;
        std::vector<uint8_t> alone = ReadFileBytesAt(Path(aloneFolder) + Separator() + c.name);
        std::vector<uint8_t> batch = ReadFileBytesAt(Path(batchFolder) + Separator() + c.name);
        // Wine's TIFF encoder leaves the byte that pads the pixels before its directory as the
        // memory it got had it, so there only the pixels can be compared. (The Windows build
        // has no row interface: both runs take the whole image.)
        if (!PluginIsBuiltIn() && !failed && Contains(c.name, ".tif"))
            ExpectSameImage(LoadImageFile(Path(aloneFolder) + Separator() + c.name),
                            LoadImageFile(Path(batchFolder) + Separator() + c.name), c.name);
        else
            EXPECT_EQ(alone, batch) << c.name;
        if (failed) {
            EXPECT_EQ(aloneRun.status, 1) << c.name;
            EXPECT_EQ(alone, old) << c.name;
            // One fault gives one line, also when it shows up after part of the output has been
            // written.
            EXPECT_EQ(std::count(aloneRun.err.begin(), aloneRun.err.end(), '\n'), 1)
                << c.name << ": " << aloneRun.err;
        } else {
            EXPECT_EQ(aloneRun.status, 0) << c.name << ": " << aloneRun.err;
        }
    }
}

TEST_F(HostCommandsTest, FoldersSuffixesAndNoClobber) {
    std::mt19937 random(20);
    // Different sizes and layouts, so the pictures can be told apart in the printed lines and in
    // the results.
    HostImage a = MakeRandomHostImage(9, 7, 3, random);
    HostImage c = MakeRandomHostImage(5, 11, 1, random);
    const std::string pics = Path("pics");
    const std::string sub = pics + Separator() + "sub";
    ASSERT_TRUE(IsDone(CreateFolderPath(sub)));
    WriteImage(pics + Separator() + "a.png", a, kImageFormatPng);
    // An image by its content, whatever its name; a text file by its name is none.
    WriteImage(pics + Separator() + "b.dat", a, kImageFormatPng);
    WriteFileBytesAt(pics + Separator() + "c.png", TextBytes("not an image"));
    WriteImage(sub + Separator() + "c.png", c, kImageFormatPng);
    const std::string out = Path("out");
    // The text file has a PNG name, so the program can't find this out from the name: it has to
    // look at the content.
    const std::string skipped = "orbelune: " + pics + Separator() + "c.png: note: skipped, not a " +
                                ImageFormatsText() + " image\n";
    const std::string named = "orbelune: " + pics + Separator() +
                              "b.dat: cannot tell the output format of '" + out + Separator() +
                              "b.dat' (use " + WritableExtensionsText() + ")\n";

    // -r recreates the tree; the file of no image is skipped with a note, which is no failure,
    // while the image whose name gives no output format fails.
    HostRun run = RunHost({"apply", pics, "-r", "--out-dir", out, "--settings-dir", settings});
    // The status comes from b.dat alone. The skipped text file doesn't count, as the next run
    // shows: it still has one and ends with 0.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, skipped)) << run.err;
    EXPECT_TRUE(Contains(run.err, named)) << run.err;
    // Neither c.png nor b.dat may leave anything in the output folder, not even an empty file.
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"a.png", "sub"}));
    EXPECT_EQ(ListFolder(out + Separator() + "sub"), std::vector<std::string>{"c.png"});
    // The files of a folder come first and then those of its subfolder, and each keeps its place
    // in the tree: sub/c.png is written as sub/c.png, not beside a.png.
    EXPECT_EQ(run.out, pics + Separator() + "a.png -> " + out + Separator() +
                           "a.png (9 x 7, RGB)\n" + sub + Separator() + "c.png -> " + out +
                           Separator() + "sub" + Separator() + "c.png (5 x 11, grey)\n");
    ExpectSameImage(LoadImageFile(out + Separator() + "sub" + Separator() + "c.png"),
                    ExpectedFilterResult(c, kDefaultSettings), "c");

    // --no-clobber leaves what exists, names it in a note and goes on: status 0.
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytesAt(out + Separator() + "a.png", old);
    // Removed so that the run has one output to make next to the one it must leave alone;
    // otherwise a run that did nothing at all would pass.
    std::filesystem::remove(out + Separator() + "sub" + Separator() + "c.png");
    WriteFileBytesAt(pics + Separator() + "c.png", TextBytes("still no image"));
    // The one input that failed is taken away, so the status of the next run depends on the
    // existing output and the skipped file alone.
    std::filesystem::remove(pics + Separator() + "b.dat");
    // Two short options joined in one argument: -r for the subfolders and -n for --no-clobber.
    run = RunHost({"apply", "-rn", pics, "--out-dir", out, "--settings-dir", settings});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "orbelune: " + out + Separator() +
                                      "a.png: note: exists, left as it is (--no-clobber)\n"))
        << run.err;
    // The old bytes are no image, so this also shows that the existing file wasn't rewritten with
    // a result.
    EXPECT_EQ(ReadFileBytesAt(out + Separator() + "a.png"), old);
    EXPECT_EQ(ListFolder(out + Separator() + "sub"), std::vector<std::string>{"c.png"});

    // A suffix alone writes beside the input; without -r a folder's subfolders are left.
    run = RunHost({"apply", pics, "--suffix", "-orbelune", "--settings-dir", settings, "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Quiet covers the note about the skipped text file too, which is still in the folder.
    EXPECT_EQ(run.err, "");
    // The suffix goes between the name and its extension, so the format can still be told from the
    // name. The new file is listed before a.png because a hyphen sorts before a dot.
    EXPECT_EQ(ListFolder(pics),
              (std::vector<std::string>{"a-orbelune.png", "a.png", "c.png", "sub"}));
    EXPECT_EQ(ListFolder(sub), std::vector<std::string>{"c.png"});
    ExpectSameImage(LoadImageFile(pics + Separator() + "a-orbelune.png"),
                    ExpectedFilterResult(a, kDefaultSettings), "a");
}

TEST_F(HostCommandsTest, OneMessagePerFaultAndNoFolderUntilAFileIsWritten) {
    WriteFileBytesAt(Path("notes.txt"), TextBytes("not an image at all"));
    // The file is named on the command line, so its not being an image is an error. The same
    // content found while going through a folder is merely skipped with a note.
    const std::string message = "orbelune: " + Path("notes.txt") + ": " + NotAnImageReason() + "\n";
    // The ways to say where results go, the last of them combining a suffix with a folder. The
    // output name would end in .txt in all but the first, which names no format to write either;
    // still the one message about the input is expected.
    const std::vector<std::vector<std::string>> forms = {
        {"-o", Path("x.png")},
        {"--out-dir", Path("made")},
        {"--suffix", "-x"},
        {"--suffix", "-x", "--out-dir", Path("made")},
    };
    for (const auto& form : forms) {
        std::vector<std::string> arguments = {"apply", Path("notes.txt"), "--settings-dir",
                                              settings};
        arguments.insert(arguments.end(), form.begin(), form.end());
        HostRun run = RunHost(arguments);
        EXPECT_EQ(run.status, 1) << form[0];
        // Compares the whole error output, so a second message about the same file, such as one
        // about its output format, would fail.
        EXPECT_EQ(run.err, message) << form[0];
        // The output folder may be created when there is a result to put in it, not when the run
        // starts.
        EXPECT_FALSE(PathExists(Path("made"))) << form[0];
    }
    // An empty folder writes nothing, so its output folder is never made.
    ASSERT_TRUE(IsDone(CreateFolderPath(Path("empty"))));
    HostRun run = RunHost(
        {"apply", Path("empty"), "-r", "--out-dir", Path("made"), "--settings-dir", settings});
    // Finding no images in a folder is not a failure.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(PathExists(Path("made")));
}
