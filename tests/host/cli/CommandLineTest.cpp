// The command line: what each form means, and the one-line message of every usage error.
#include "cli/CommandLine.h"
#include "HostTestSupport.h"
#include "cli/HelpText.h"
#include "cli/OptionTable.h"
#include "codecs/ImageFile.h"
#include "commands/OutputNames.h"
#include "plugin/Plugin.h"

#include <gtest/gtest.h>

namespace {
// Runs the parser as a program start would, with a program name first. The argv pointers refer to
// the strings in arguments, which stay alive for the length of the call. Returns 1 when the line
// is accepted; error receives the status's reason either way.
int Parse(const std::vector<std::string>& arguments, CommandLine* line, std::string* error) {
    std::vector<const char*> argv = {"orbelune"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    HostStatus parsed = ParseCommandLine(int(argv.size()), argv.data(), line);
    *error = parsed.reason;
    return StatusIsDone(parsed);
}

// Gives the message of a refused line, or "(accepted)" for one that parses, so a line that wrongly
// passes shows up as a plain text mismatch in the tables below.
std::string ErrorOf(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (Parse(arguments, &line, &error))
        return "(accepted)";
    return error;
}
} // namespace

TEST(CommandLineTest, ApplyFormsMeanTheSame) {
    // The forms differ in the place of the input, in values that are attached, follow "=" or stand
    // as the next argument, and in the use of "--". The last one gives --radius twice, where the
    // later 7 replaces the 5, and groups -q with -o, whose value is then the next argument.
    const std::vector<std::vector<std::string>> forms = {
        {"apply", "a.png", "-o", "b.jpg", "--radius", "7", "--tone=0", "--degree", "359", "-q"},
        {"apply", "-ob.jpg", "--radius=7", "a.png", "--tone", "0", "-q", "--degree=359"},
        {"apply", "--output=b.jpg", "-q", "--radius", "7", "--tone", "0", "--degree", "359", "--",
         "a.png"},
        {"apply", "--radius", "5", "--radius", "7", "--tone", "0", "--degree", "359", "-qo",
         "b.jpg", "a.png"},
    };
    for (const auto& form : forms) {
        CommandLine line;
        std::string error;
        ASSERT_EQ(Parse(form, &line, &error), 1) << error;
        EXPECT_EQ(line.command, kCommandApply);
        EXPECT_EQ(line.inputs, std::vector<std::string>{"a.png"});
        EXPECT_EQ(line.output, "b.jpg");
        EXPECT_TRUE(line.outputFolder.empty());
        EXPECT_EQ(line.quiet, 1);
        EXPECT_EQ(line.quality, kDefaultQuality);
        // The index order is radius, tone, blur, degree. Tone counts as given although its value
        // is 0, so given has to be tracked apart from the value; blur was not named and stays 0.
        int expectedGiven[kSettingCount] = {1, 1, 0, 1};
        int32_t expectedValues[kSettingCount] = {7, 0, 0, 359};
        for (int field = 0; field < kSettingCount; ++field) {
            EXPECT_EQ(line.changes.given[field], expectedGiven[field]) << field;
            // A setting that was not given has no promised value, so its slot is not compared.
            if (expectedGiven[field])
                EXPECT_EQ(line.changes.values[field], expectedValues[field]) << field;
        }
    }
}

TEST(CommandLineTest, OperandsAfterTheEndOfOptions) {
    CommandLine line;
    std::string error;
    ASSERT_EQ(
        Parse({"apply", "--out-dir", "out", "--quality", "55", "--", "-dash.png", "-", "plain.bmp"},
              &line, &error),
        1)
        << error;
    // After "--" a leading dash no longer marks an option, and a lone "-" is an ordinary operand
    // too. The operands keep the order in which they were typed.
    EXPECT_EQ(line.inputs, (std::vector<std::string>{"-dash.png", "-", "plain.bmp"}));
    EXPECT_EQ(line.outputFolder, "out");
    EXPECT_EQ(line.quality, 55);
}

TEST(CommandLineTest, EncoderSettingsAndOrientation) {
    CommandLine line;
    std::string error;
    ASSERT_EQ(Parse({"apply", "a.png", "-o", "b.jpg"}, &line, &error), 1) << error;
    // With nothing but an input and an output these are the defaults. They are written as plain
    // numbers so that a changed default is noticed here.
    EXPECT_EQ(line.quality, 90);
    EXPECT_EQ(line.compression, 2);
    EXPECT_EQ(line.lossless, 0);
    EXPECT_EQ(line.keepOrientation, 0);
    // The same CommandLine is parsed into again. --compression appears twice, 0 and then 9, and
    // the last one counts, also across the two ways of giving a value.
    ASSERT_EQ(Parse({"apply", "a.png", "--compression=0", "--lossless", "-o", "b.png",
                     "--no-auto-orient", "--compression", "9", "--quality=40"},
                    &line, &error),
              1)
        << error;
    EXPECT_EQ(line.quality, 40);
    EXPECT_EQ(line.compression, 9);
    EXPECT_EQ(line.lossless, 1);
    EXPECT_EQ(line.keepOrientation, 1);
}

TEST(CommandLineTest, SettingsAssignmentsWithinRanges) {
    CommandLine line;
    std::string error;
    // Each value sits on an end of its range: radius and blur at the top, tone and degree at the
    // bottom. The ends themselves are therefore accepted.
    ASSERT_EQ(
        Parse({"settings", "radius=100", "tone=0", "blur=10", "degree=0", "--settings-dir", "dir"},
              &line, &error),
        1)
        << error;
    EXPECT_EQ(line.settingsFolder, "dir");
    int32_t expected[kSettingCount] = {100, 0, 10, 0};
    for (int field = 0; field < kSettingCount; ++field) {
        EXPECT_EQ(line.changes.given[field], 1);
        EXPECT_EQ(line.changes.values[field], expected[field]);
    }
    // The line still holds four given settings from the parse above, so finding no changes now
    // shows that a parse starts from a cleared CommandLine.
    ASSERT_EQ(Parse({"settings"}, &line, &error), 1);
    EXPECT_EQ(AnySettingsChanges(line.changes), 0);
}

TEST(CommandLineTest, HelpAndVersion) {
    CommandLine line;
    std::string error;
    ASSERT_EQ(Parse({"--help"}, &line, &error), 1);
    // Help may stand without a command, and the command then stays kCommandNone.
    EXPECT_TRUE(line.showHelp && line.command == kCommandNone);
    ASSERT_EQ(Parse({"-V"}, &line, &error), 1);
    EXPECT_TRUE(line.showVersion);
    // The line is read in order: an error before --help is reported, one after it is not.
    ASSERT_EQ(Parse({"apply", "--radius", "0", "--help"}, &line, &error), 0);
    // Radius 0 is out of range, yet it does no harm here because --help comes first and ends the
    // checking. The required input and output are not asked for either.
    ASSERT_EQ(Parse({"apply", "--help", "--radius", "0"}, &line, &error), 1);
    EXPECT_TRUE(line.showHelp && line.command == kCommandApply);
    ASSERT_EQ(Parse({"info", "-h"}, &line, &error), 1);
    // The command read before -h is kept, so the caller can tell which help to print.
    EXPECT_TRUE(line.showHelp && line.command == kCommandInfo);
}

TEST(CommandLineTest, UsageErrorsSayWhatIsWrong) {
    // Messages are compared whole, so a change of wording in the parser has to be made here as
    // well. Numbers too large for 32 bits, such as 9999999999, are still reported as out of range
    // and quoted as typed, while text such as 3.5 is reported as no whole number. The same setting
    // is named --radius under apply and plain radius under settings.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{}, "missing command"},
        {{"paint"}, "unknown command 'paint'"},
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"apply"}, "no input files"},
        {{"apply", "a.png"}, "give -o OUTPUT, --out-dir DIR or --suffix TEXT"},
        {{"apply", "a.png", "-o", "b.png", "--out-dir", "d"},
         "-o and --out-dir cannot be used together"},
        {{"apply", "a.png", "c.png", "-o", "b.png"},
         "-o takes one input; use --out-dir for several"},
        {{"apply", "a.png", "-o", "b.gif"},
         "cannot tell the output format of 'b.gif' (use " + WritableExtensionsText() + ")"},
        {{"apply", "x/a.png", "y/a.png", "--out-dir", "d/"},
         "inputs 'x/a.png' and 'y/a.png' would both be written to 'd/a.png'"},
        {{"apply", "a.png", "-o"}, "option -o needs a value"},
        {{"apply", "a.png", "--out-dir"}, "option --out-dir needs a value"},
        {{"apply", "a.png", "-o", ""}, "option -o needs a non-empty value"},
        {{"apply", "a.png", "-o", "b.png", "--quiet=yes"}, "option --quiet takes no value"},
        {{"apply", "a.png", "-o", "b.png", "-x"}, "invalid option '-x'"},
        {{"apply", "a.png", "-o", "b.png", "--rad", "3"},
         "unrecognized option '--rad' (did you mean --radius?)"},
        {{"apply", "a.png", "-o", "b.png", "--radius", "0"},
         "--radius must be from 1 to 100, not 0"},
        {{"apply", "a.png", "-o", "b.png", "--radius=101"},
         "--radius must be from 1 to 100, not 101"},
        {{"apply", "a.png", "-o", "b.png", "--tone", "-1"}, "--tone must be from 0 to 100, not -1"},
        {{"apply", "a.png", "-o", "b.png", "--blur", "11"}, "--blur must be from 0 to 10, not 11"},
        {{"apply", "a.png", "-o", "b.png", "--degree", "360"},
         "--degree must be from 0 to 359, not 360"},
        {{"apply", "a.png", "-o", "b.png", "--degree", "9999999999"},
         "--degree must be from 0 to 359, not 9999999999"},
        {{"apply", "a.png", "-o", "b.png", "--tone=-99999999999999999999999"},
         "--tone must be from 0 to 100, not -99999999999999999999999"},
        {{"apply", "a.png", "-o", "b.png", "--max-memory", "0"},
         "--max-memory must be a size such as 4G, 500M or 65536, not '0'"},
        {{"apply", "a.png", "-o", "b.png", "--max-memory=4X"},
         "--max-memory must be a size such as 4G, 500M or 65536, not '4X'"},
        {{"apply", "a.png", "-o", "b.png", "--max-memory=5000000T"},
         "--max-memory must be a size such as 4G, 500M or 65536, not '5000000T'"},
        {{"apply", "a.png", "-o", "b.png", "--radius", "3.5"},
         "--radius needs a whole number, not '3.5'"},
        {{"apply", "a.png", "-o", "b.png", "--radius", " 3"},
         "--radius needs a whole number, not ' 3'"},
        {{"apply", "a.png", "-o", "b.png", "--quality", "0"},
         "--quality must be a whole number from 1 to 100, not '0'"},
        {{"apply", "a.png", "-o", "b.png", "--compression", "10"},
         "--compression must be a whole number from 0 to 9, not '10'"},
        {{"apply", "a.png", "-o", "b.png", "--compression=fast"},
         "--compression must be a whole number from 0 to 9, not 'fast'"},
        {{"apply", "a.png", "-o", "b.png", "--lossless=yes"}, "option --lossless takes no value"},
        {{"settings", "--no-auto-orient"}, "unrecognized option '--no-auto-orient'"},
        {{"settings", "radius"}, "expected NAME=VALUE, not 'radius'"},
        {{"settings", "reserved=3"},
         "unknown setting 'reserved' (the settings are radius, tone, blur and degree)"},
        {{"settings", "tone=abc"}, "tone needs a whole number, not 'abc'"},
        {{"settings", "degree=-5"}, "degree must be from 0 to 359, not -5"},
        {{"settings", "radius=99999999999"}, "radius must be from 1 to 100, not 99999999999"},
        {{"settings", "radius=+1e3"}, "radius needs a whole number, not '+1e3'"},
        {{"settings", "--radius", "3"}, "unrecognized option '--radius'"},
        {{"settings", "--plugin", "x.dll"}, "unrecognized option '--plugin'"},
        {{"info", "extra"}, "unexpected argument 'extra'"},
        {{"options", "-q"}, "invalid option '-q'"},
    };
    // Each case is parsed into a new CommandLine inside ErrorOf, so no case depends on the one
    // before.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.arguments), c.error);
    // Whether --plugin can be used depends on the build, so its expected result cannot stand in
    // the fixed table.
    if (PluginIsBuiltIn())
        EXPECT_EQ(ErrorOf({"info", "--plugin", "x.dll"}),
                  "--plugin needs the Windows build; this build has the filter built in");
    else
        EXPECT_EQ(ErrorOf({"info", "--plugin", "x.dll"}), "(accepted)");
}

TEST(CommandLineTest, WholeNumbers) {
    // The digits are read as decimal even after leading zeros, so 007 is 7, and the whole text
    // must be used up: "12 " fails on its trailing space. The range is exactly that of int32_t,
    // which is why 2147483647 passes and 2147483648 does not.
    const struct {
        const char* text;
        int ok;
        int32_t value;
    } cases[] = {
        {"0", 1, 0},
        {"+12", 1, 12},
        {"-7", 1, -7},
        {"007", 1, 7},
        {"2147483647", 1, INT32_MAX},
        {"-2147483648", 1, INT32_MIN},
        {"2147483648", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"1e3", 0, 0},
        {"0x10", 0, 0},
        {"12 ", 0, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ParseWholeNumber(c.text, &value), c.ok) << c.text;
        // On failure the stored value is left out of the comparison; callers should rely on the
        // return value alone.
        if (c.ok)
            EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(CommandLineTest, OutputsInAFolderKeepTheInputName) {
    // The separator that gets added depends on the build: a slash where the filter is built in, a
    // backslash otherwise.
    char separator = PluginIsBuiltIn() ? '/' : '\\';
    // Only the last part of the input path is kept, so pics/ does not reappear below the output
    // folder.
    EXPECT_EQ(OutputPathInFolder("out", "pics/a.png"), std::string("out") + separator + "a.png");
    // A folder that already ends in a slash gets no second separator, whichever build this is.
    EXPECT_EQ(OutputPathInFolder("out/", "a.png"), "out/a.png");
    // The root folder is the shortest case of that: "/" and z.tga give "/z.tga", not "//z.tga".
    EXPECT_EQ(OutputPathInFolder("/", "x/y/z.tga"), "/z.tga");
    // No folder is the current one, never the root.
    EXPECT_EQ(OutputPathInFolder("", "pics/a.png"), "a.png");
}

TEST(CommandLineTest, HelpTextsNameTheRangesOfTheSettingsTable) {
    const std::string apply = HelpText(kCommandApply);
    // Each expected piece runs up to the line break, so a range with extra digits or words after
    // it would not match.
    for (const char* line : {"--radius=N         rim width in pixels, 1 to 100\n",
                             "--tone=N           strength of the relief in percent, 0 to 100\n",
                             "--blur=N           smoothing passes, 0 to 10\n",
                             "--degree=N         direction of the rim's dark side, 0 to 359\n"})
        EXPECT_NE(apply.find(line), std::string::npos) << line;
    const std::string settings = HelpText(kCommandSettings);
    // The expected text includes the line breaks, so the wrapping around the inserted ranges is
    // checked along with the numbers.
    EXPECT_NE(settings.find("kept). Ranges: radius 1-100, tone 0-100, blur 0-10,\ndegree 0-359.\n"),
              std::string::npos);
    // No help text may show an "@", and that includes the general help, which belongs to no
    // command.
    for (HostCommand command :
         {kCommandNone, kCommandApply, kCommandSettings, kCommandOptions, kCommandInfo})
        EXPECT_EQ(std::string(HelpText(command)).find('@'), std::string::npos);
}

TEST(CommandLineTest, MemorySizes) {
    // Units are powers of 1024 and ignore case, so 3KiB is 3 * 1024 = 3072 and 500m is 500 * 2^20.
    // A size must be a positive whole number with at most one unit and no space. 4194304T is 2^22
    // * 2^40 = 2^62, the largest size accepted here; one T more is refused, and so are digits that
    // do not fit in 64 bits.
    const struct {
        const char* text;
        int ok;
        uint64_t bytes;
    } cases[] = {
        {"65536", 1, 65536},
        {"1", 1, 1},
        {"4G", 1, uint64_t{4} << 30},
        {"500m", 1, uint64_t{500} << 20},
        {"3KiB", 1, 3072},
        {"2tb", 1, uint64_t{2} << 40},
        {"7B", 1, 7},
        {"0", 0, 0},
        {"", 0, 0},
        {"G", 0, 0},
        {"-1", 0, 0},
        {"1.5G", 0, 0},
        {"4 G", 0, 0},
        {"4GG", 0, 0},
        {"4194304T", 1, uint64_t{1} << 62},
        {"4194305T", 0, 0},
        {"99999999999999999999", 0, 0},
    };
    for (const auto& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(ParseMemorySize(c.text, &bytes), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    CommandLine line;
    std::string error;
    ASSERT_EQ(Parse({"apply", "a.png", "-o", "b.png"}, &line, &error), 1) << error;
    // Without --max-memory the limit is 4G, not zero or unlimited.
    EXPECT_EQ(line.memoryLimit, uint64_t{4} << 30);
    // The option replaces the default, here with 1 * 2^20 bytes.
    ASSERT_EQ(Parse({"apply", "a.png", "-o", "b.png", "--max-memory=1M"}, &line, &error), 1);
    EXPECT_EQ(line.memoryLimit, uint64_t{1} << 20);
}

TEST(CommandLineTest, RepeatedOutputNamesAreFoundInOnePass) {
    // The Windows build compares paths without regard to case and treats both slashes alike, so
    // d/A.png and d/a.png are one file there and two elsewhere. The last two cases take their
    // result from this.
    const bool foldsCase = !PluginIsBuiltIn();
    const struct {
        std::vector<std::string> paths;
        int found;
        // Both are positions in paths, counted from 0. In the x, y, y, x case the second y at 2
        // comes before the second x at 3, so the pair is 1 and 2.
        size_t earlier, later;
    } cases[] = {
        {{}, 0, 0, 0},
        {{"d/a.png"}, 0, 0, 0},
        {{"d/a.png", "d/b.png", "d/c.png"}, 0, 0, 0},
        {{"d/a.png", "d/b.png", "d/a.png"}, 1, 0, 2},
        // The first repetition in order is named, not the first name that repeats.
        {{"d/x.png", "d/y.png", "d/y.png", "d/x.png"}, 1, 1, 2},
        {{"d/A.png", "d/a.png"}, foldsCase ? 1 : 0, 0, 1},
        {{"d/a.png", "d\\a.png"}, foldsCase ? 1 : 0, 0, 1},
    };
    for (const auto& c : cases) {
        // 99 lies outside all of these lists, so an index that was never stored cannot pass for a
        // right one.
        size_t earlier = 99, later = 99;
        EXPECT_EQ(FindRepeatedPath(c.paths, &earlier, &later), c.found) << c.paths.size();
        // The positions mean something only when a repetition was found.
        if (c.found) {
            EXPECT_EQ(earlier, c.earlier);
            EXPECT_EQ(later, c.later);
        }
    }
    // Many names, one repeated at the very end: still the right pair.
    std::vector<std::string> many;
    // Each name carries its own index, so out/12345.png first stands at 12345. The repeat is added
    // after 20000 names and so stands at 20000. A search comparing all pairs would need about 200
    // million comparisons.
    for (int i = 0; i < 20000; ++i)
        many.push_back("out/" + std::to_string(i) + ".png");
    many.push_back("out/12345.png");
    size_t earlier = 0, later = 0;
    ASSERT_EQ(FindRepeatedPath(many, &earlier, &later), 1);
    EXPECT_EQ(earlier, 12345u);
    EXPECT_EQ(later, 20000u);
}

TEST(CommandLineTest, EmptyValuesAndGroupedFlagsAsGnuReadsThem) {
    // "--name=" carries an empty value; it never takes the next argument as its value.
    EXPECT_EQ(ErrorOf({"apply", "a.png", "--output=", "b.png"}),
              "option --output needs a non-empty value");
    // Even an empty "=" part counts as a value, so a flag refuses it just as it refuses
    // "--quiet=yes".
    EXPECT_EQ(ErrorOf({"apply", "a.png", "-o", "b.png", "--quiet="}),
              "option --quiet takes no value");
    EXPECT_EQ(ErrorOf({"--version=3"}), "option --version takes no value");
    CommandLine line;
    std::string error;
    // Short flags may share one dash even before any command, and the group is accepted as a
    // whole.
    ASSERT_EQ(Parse({"-Vh"}, &line, &error), 1) << error;
    EXPECT_TRUE(line.showVersion);
    // A value that merely looks like an option with an empty value is kept as typed.
    ASSERT_EQ(Parse({"apply", "a.png", "-o", "--odd=.png"}, &line, &error), 1) << error;
    EXPECT_EQ(line.output, "--odd=.png");
    ASSERT_EQ(Parse({"apply", "a.png", "--out-dir", "--odd="}, &line, &error), 1) << error;
    EXPECT_EQ(line.outputFolder, "--odd=");
    // A Windows-style "/name" is a path, never an option.
    ASSERT_EQ(Parse({"apply", "/tmp/a.png", "-o", "/b.png"}, &line, &error), 1) << error;
    EXPECT_EQ(line.inputs, std::vector<std::string>{"/tmp/a.png"});
}

// A suggestion is only text in the error; the line is refused all the same and the guess is never
// applied. It covers a missing letter (--radus) as well as two swapped ones (--jbos), and a value
// after "=" is left out of the message.
TEST(CommandLineTest, AMistypedLongOptionNamesTheNearestOne) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"apply", "a.png", "-o", "b.png", "--radus", "5"},
         "unrecognized option '--radus' (did you mean --radius?)"},
        {{"apply", "a.png", "-o", "b.png", "--jbos=2"},
         "unrecognized option '--jbos' (did you mean --jobs?)"},
        {{"apply", "a.png", "--out-dri", "d"},
         "unrecognized option '--out-dri' (did you mean --out-dir?)"},
        {{"apply", "a.png", "--sufix", "-x"},
         "unrecognized option '--sufix' (did you mean --suffix?)"},
        {{"apply", "a.png", "-o", "b.png", "--no-clober"},
         "unrecognized option '--no-clober' (did you mean --no-clobber?)"},
        {{"apply", "a.png", "-o", "b.png", "--qualty=5"},
         "unrecognized option '--qualty' (did you mean --quality?)"},
        {{"settings", "--settings-dri", "d"},
         "unrecognized option '--settings-dri' (did you mean --settings-dir?)"},
        {{"--vesion"}, "unrecognized option '--vesion' (did you mean --version?)"},
        // Nothing near, or an option of another command: no guess.
        {{"apply", "a.png", "-o", "b.png", "--colour", "3"}, "unrecognized option '--colour'"},
        {{"settings", "--radius", "3"}, "unrecognized option '--radius'"},
    };
    // The comparison is exact, so the cases without a suggestion also prove that none was added.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.arguments), c.error);
}

TEST(CommandLineTest, FolderSuffixAndNoClobberOptions) {
    CommandLine line;
    std::string error;
    // -rnq sets three flags at once. The suffix value begins with a dash and would look like a
    // group of short options if it were not taken as the value of --suffix.
    ASSERT_EQ(
        Parse({"apply", "-rnq", "a.png", "--suffix", "-orbelune", "--out-dir", "."}, &line, &error),
        1)
        << error;
    EXPECT_EQ(line.recursive, 1);
    EXPECT_EQ(line.noClobber, 1);
    EXPECT_EQ(line.quiet, 1);
    EXPECT_EQ(line.suffix, "-orbelune");
    // This must be an ASSERT, since the next line indexes the first file and would read past an
    // empty list.
    ASSERT_EQ(line.files.size(), 1u);
    // The suffix goes between the name and its extension, so the extension, and with it the output
    // format, stays that of the input.
    EXPECT_EQ(line.files[0].output, std::string(".") + PathSeparator() + "a-orbelune.png");
    ASSERT_EQ(
        Parse({"apply", "--recursive", "--no-clobber", "a.png", "--suffix=_x"}, &line, &error), 1)
        << error;
    EXPECT_EQ(line.recursive, 1);
    EXPECT_EQ(line.noClobber, 1);
    // Without --out-dir the suffix alone makes the output name, and no folder is put in front of
    // it.
    EXPECT_EQ(line.files[0].output, "a_x.png");

    // A suffix may start with a dash but may not contain a folder separator. In the last case the
    // same input is given twice with another between them, so two outputs would share one name and
    // the line is refused before anything is written.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"apply", "a.png", "-o", "b.png", "--suffix", "-x"},
         "-o and --suffix cannot be used together"},
        {{"apply", "a.png", "--suffix="}, "option --suffix needs a non-empty value"},
        {{"apply", "a.png", "--suffix", "x/y"},
         "--suffix names no folder, only text for the file name, not 'x/y'"},
        {{"apply", "a.png", "-o", "b.png", "--recursive=yes"}, "option --recursive takes no value"},
        {{"settings", "-n"}, "invalid option '-n'"},
        {{"apply", "a.png", "b.png", "--suffix", "-x", "--out-dir", "d", "a.png"},
         "inputs 'a.png' and 'a.png' would both be written to 'd" +
             std::string(1, PathSeparator()) + "a-x.png'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.arguments), c.error);
}

TEST(CommandLineTest, EveryHelpListsTheOptionsItsCommandTakes) {
    // Each spelling the parser takes for a command is in that command's help, and the help
    // names no option the command refuses.
    const HostCommand commands[] = {kCommandNone, kCommandApply, kCommandSettings, kCommandOptions,
                                    kCommandInfo};
    // kCommandNone stands for the options that are valid before any command, so the general help
    // is held to the same rule.
    for (HostCommand command : commands) {
        const std::string help = HelpText(command);
        for (const OptionEntry& entry : OptionTable()) {
            const std::string spelling = std::string("--") + entry.longName;
            // An entry counts as taken if its own command bits include this command, or if its id
            // can be looked up for this command. Looking at the bits alone would miss a spelling
            // that is accepted through the lookup.
            const bool taken = (entry.commands & CommandBit(command)) != 0 ||
                               OptionForCommand(entry.id, command) != nullptr;
            if (taken) {
                // Short and long names stand in fixed columns: two spaces, then "-o, " or four
                // spaces in its place, then the long name. An option without a short name is
                // therefore looked for after six spaces.
                EXPECT_NE(
                    help.find("  " + std::string(entry.shortName ? "-" : "") +
                              (entry.shortName ? std::string(1, entry.shortName) + ", " : "    ") +
                              spelling),
                    std::string::npos)
                    << CommandDisplayName(command) << " " << spelling;
            } else {
                // An option the command does not take is really parsed, so the table and the
                // parser cannot drift apart unnoticed.
                std::vector<std::string> arguments = {CommandWord(command), spelling};
                // The general form has no command word, so the option has to come first on the
                // line.
                if (command == kCommandNone)
                    arguments.erase(arguments.begin());
                // Only the start of the message is looked for, because a suggestion of a similar
                // option may follow it.
                EXPECT_NE(ErrorOf(arguments).find("unrecognized option '" + spelling + "'"),
                          std::string::npos)
                    << CommandDisplayName(command) << " " << spelling;
            }
        }
    }
    // The defaults come from the values the code uses.
    const std::string apply = HelpText(kCommandApply);
    // The number is built from the constant, so the help has to follow when the default quality
    // changes.
    EXPECT_NE(apply.find("(default: " + std::to_string(kDefaultQuality) + ")"), std::string::npos);
    EXPECT_NE(apply.find("(default: 4G;"), std::string::npos);
    // The list of formats comes from the same function the program can call, and only the place of
    // the line break is fixed here.
    EXPECT_NE(apply.find("Grey images stay grey\n(" + GreyAsColourFormatsText() + " store"),
              std::string::npos);
}
