// Planning apply's files: folders in the sorted order of their paths, subfolders with -r, output
// names with --out-dir and --suffix, patterns expanded where the program must do it, and the
// usage errors a plan finds.
#include "commands/ApplyInputs.h"

#include "HostTestSupport.h"
#include "commands/OutputNames.h"
#include "system/HostSystem.h"

#include <gtest/gtest.h>

namespace {
// Gives each test a folder "pics" with four files, one more in "sub" and one in "sub/deep". Their
// contents are a few bytes of text and no images, which is enough because these tests only plan
// and never decode.
class ApplyInputsTest : public RunFolderTest {
  protected:
    void SetUp() override {
        RunFolderTest::SetUp();
        // A failed ASSERT in SetUp keeps the test's body from running on a folder that is only
        // half built.
        ASSERT_TRUE(IsDone(CreateFolderPath(Path("pics") + S() + "sub" + S() + "deep")));
        // '-' sorts before '/': "sub-x.png" comes before everything below "sub".
        for (const char* name : {"b.png", "A.png", "notes.txt", "sub-x.png"})
            WriteFileBytesAt(Path("pics") + S() + name, TextBytes(name));
        WriteFileBytesAt(Pics("sub", "c.png"), TextBytes("c"));
        WriteFileBytesAt(Pics("sub" + S() + "deep", "d.png"), TextBytes("d"));
    }
    // A string and not a character, so that it can follow a literal: "sub" + S() joins text, while
    // a literal plus a character would move a pointer.
    static std::string S() {
        return std::string(1, PathSeparator());
    }
    // An empty `below` adds no separator of its own: ("", "b.png") gives pics/b.png, and ("sub",
    // "c.png") gives pics/sub/c.png.
    std::string Pics(const std::string& below, const std::string& name) {
        return Path("pics") + S() + (below.empty() ? "" : below + S()) + name;
    }
    CommandLine Line(std::vector<std::string> inputs) {
        // The braces initialise every field, so a test sets only the options it is about.
        CommandLine line{};
        line.command = kCommandApply;
        line.inputs = std::move(inputs);
        return line;
    }
};

// What a plan should say of one file. An empty `failure` means that its status must be done;
// `fromFolder` is 1 for a file found by way of a folder and 0 for one named or matched itself.
struct Planned {
    std::string input, output, outputFolder;
    int fromFolder;
    std::string failure;
};

void ExpectPlan(const std::vector<ApplyFile>& files, const std::vector<Planned>& expected) {
    // The order counts, as entries are compared place by place. The ASSERT leaves this function
    // when the sizes differ, so the loop never reads past the shorter list; the calling test goes
    // on.
    ASSERT_EQ(files.size(), expected.size());
    for (size_t at = 0; at < files.size(); ++at) {
        EXPECT_EQ(files[at].input, expected[at].input) << at;
        EXPECT_EQ(files[at].output, expected[at].output) << at;
        EXPECT_EQ(files[at].outputFolder, expected[at].outputFolder) << at;
        EXPECT_EQ(files[at].fromFolder, expected[at].fromFolder) << at;
        EXPECT_EQ(StatusIsDone(files[at].status), expected[at].failure.empty()) << at;
        // Checked for files that succeed as well: their reason must be empty.
        EXPECT_EQ(files[at].status.reason, expected[at].failure) << at;
    }
}
} // namespace

TEST_F(ApplyInputsTest, AFolderMeansItsFilesInTheSortedOrderOfTheirPaths) {
    const std::string out = Path("out");
    const std::string outSub = out + S() + "sub";
    const std::string outDeep = outSub + S() + "deep";
    CommandLine line = Line({Path("pics")});
    line.outputFolder = out;
    std::vector<ApplyFile> files;
    HostStatus plan = PlanApplyFiles(line, 0, &files);
    ASSERT_TRUE(StatusIsDone(plan)) << plan.reason;
    // Without recursion nothing below "sub" appears. Capitals sort before small letters, so
    // "A.png" leads, and "notes.txt" is planned like the images: the name's extension does not
    // sort files out.
    ExpectPlan(files, {{Pics("", "A.png"), out + S() + "A.png", out, 1, ""},
                       {Pics("", "b.png"), out + S() + "b.png", out, 1, ""},
                       {Pics("", "notes.txt"), out + S() + "notes.txt", out, 1, ""},
                       {Pics("", "sub-x.png"), out + S() + "sub-x.png", out, 1, ""}});

    line.recursive = 1;
    line.suffix = "-r";
    // The same vector is passed again. Exactly six entries are expected, so a plan must replace
    // the four of the plan before and not add to them.
    plan = PlanApplyFiles(line, 0, &files);
    ASSERT_TRUE(StatusIsDone(plan)) << plan.reason;
    // The tree below the operand is repeated under the output folder, without the operand's own
    // name: pics/sub/c.png goes to out/sub/c-r.png.
    ExpectPlan(files,
               {{Pics("", "A.png"), out + S() + "A-r.png", out, 1, ""},
                {Pics("", "b.png"), out + S() + "b-r.png", out, 1, ""},
                {Pics("", "notes.txt"), out + S() + "notes-r.txt", out, 1, ""},
                {Pics("", "sub-x.png"), out + S() + "sub-x-r.png", out, 1, ""},
                {Pics("sub", "c.png"), outSub + S() + "c-r.png", outSub, 1, ""},
                {Pics("sub" + S() + "deep", "d.png"), outDeep + S() + "d-r.png", outDeep, 1, ""}});

    // A suffix alone writes beside each input, in its own folder, which exists.
    line.outputFolder.clear();
    // Sorting stays within a folder, and operands keep the order they were given in. So sub/c.png
    // comes first here, although its path sorts after those of the folder's files.
    line.inputs = {Pics("sub", "c.png"), Path("pics")};
    line.recursive = 0;
    plan = PlanApplyFiles(line, 0, &files);
    ASSERT_TRUE(StatusIsDone(plan)) << plan.reason;
    ExpectPlan(files, {{Pics("sub", "c.png"), Pics("sub", "c-r.png"), "", 0, ""},
                       {Pics("", "A.png"), Pics("", "A-r.png"), "", 1, ""},
                       {Pics("", "b.png"), Pics("", "b-r.png"), "", 1, ""},
                       {Pics("", "notes.txt"), Pics("", "notes-r.txt"), "", 1, ""},
                       {Pics("", "sub-x.png"), Pics("", "sub-x-r.png"), "", 1, ""}});
}

TEST_F(ApplyInputsTest, UsageErrorsOfAPlan) {
    const std::string folderError =
        "'" + Path("pics") + "' is a folder, which needs --out-dir DIR or --suffix TEXT";
    // Several inputs named here, such as sub/b.png and b_x.png, are not on the disk, and the clash
    // is still expected: it is found from the names alone. In the second case the clash is of one
    // file with itself, named once directly and once through its folder. In the fourth, "b.png"
    // with the suffix "_x" becomes "b_x.png", which is the second input.
    const struct {
        std::vector<std::string> inputs;
        std::string output, outputFolder, suffix;
        std::string error;
    } cases[] = {
        {{Path("pics")}, Path("x.png"), "", "", folderError},
        {{Pics("", "b.png"), Path("pics")},
         "",
         Path("out"),
         "",
         "inputs '" + Pics("", "b.png") + "' and '" + Pics("", "b.png") +
             "' would both be written to '" + Path("out") + S() + "b.png'"},
        {{Pics("", "b.png"), Pics("sub", "b.png")},
         "",
         Path("out"),
         "-x",
         "inputs '" + Pics("", "b.png") + "' and '" + Pics("sub", "b.png") +
             "' would both be written to '" + Path("out") + S() + "b-x.png'"},
        // One input's result over another input: read before or after, as the batch goes.
        {{Pics("", "b.png"), Pics("", "b_x.png")},
         "",
         "",
         "_x",
         "the result of '" + Pics("", "b.png") + "' would be written over the input '" +
             Pics("", "b_x.png") + "'"},
        {{Pics("", "b.png"), Path("out") + S() + "b.png"},
         "",
         Path("out"),
         "",
         "the result of '" + Pics("", "b.png") + "' would be written over the input '" +
             Path("out") + S() + "b.png'"},
    };
    for (const auto& c : cases) {
        CommandLine line = Line(c.inputs);
        line.output = c.output;
        line.outputFolder = c.outputFolder;
        line.suffix = c.suffix;
        std::vector<ApplyFile> files;
        HostStatus plan = PlanApplyFiles(line, 0, &files);
        EXPECT_EQ(StatusIsDone(plan), 0) << c.error;
        EXPECT_EQ(plan.reason, c.error);
    }
    // Planned from the command line, a folder without a place for its results is a usage error.
    CommandLine line = Line({Path("pics")});
    line.output.clear();
    std::vector<ApplyFile> files;
    line.suffix.clear();
    HostStatus plan = PlanApplyFiles(line, 0, &files);
    EXPECT_EQ(StatusIsDone(plan), 0);
    // The same message as in the first case above, which did name an output: one output file is no
    // place for a folder's results.
    EXPECT_EQ(plan.reason, folderError);
}

TEST_F(ApplyInputsTest, PatternsStandForTheNamesTheyMatch) {
    const std::string noMatch = Pics("", "*.jpg");
    // "?" stands for exactly one character, so "?.png" takes A.png and b.png but not sub-x.png.
    // "s?b" matches the folder "sub" alone, and without recursion only its c.png follows, not
    // deep/d.png. In the last case "p*" would match "pics", but it stays as written because it is
    // not the last part.
    const struct {
        std::string operand;
        int expand;
        std::vector<Planned> expected;
    } cases[] = {
        {Pics("", "*.png"),
         1,
         {{Pics("", "A.png"), Pics("", "A-p.png"), "", 0, ""},
          {Pics("", "b.png"), Pics("", "b-p.png"), "", 0, ""},
          {Pics("", "sub-x.png"), Pics("", "sub-x-p.png"), "", 0, ""}}},
        {Pics("", "?.png"),
         1,
         {{Pics("", "A.png"), Pics("", "A-p.png"), "", 0, ""},
          {Pics("", "b.png"), Pics("", "b-p.png"), "", 0, ""}}},
        // A folder matched is taken as a folder.
        {Pics("", "s?b"), 1, {{Pics("sub", "c.png"), Pics("sub", "c-p.png"), "", 1, ""}}},
        {noMatch, 1, {{noMatch, "", "", 0, "no file matches"}}},
        // Where the shell expands patterns, the program takes what it is given.
        {Pics("", "*.png"), 0, {{Pics("", "*.png"), Pics("", "*-p.png"), "", 0, ""}}},
        // Only the last part of a path is a pattern.
        {Path("p*") + S() + "b.png",
         1,
         {{Path("p*") + S() + "b.png", Path("p*") + S() + "b-p.png", "", 0, ""}}},
    };
    for (const auto& c : cases) {
        CommandLine line = Line({c.operand});
        line.suffix = "-p";
        std::vector<ApplyFile> files;
        HostStatus plan = PlanApplyFiles(line, c.expand, &files);
        // Holds for the pattern without a match too: that is the failure of its own entry, which
        // has no output, and not of the whole plan.
        ASSERT_TRUE(StatusIsDone(plan)) << plan.reason;
        // ExpectPlan reports only the place in the list; the trace adds which operand a failure
        // belongs to.
        SCOPED_TRACE(c.operand);
        ExpectPlan(files, c.expected);
    }
    if (!ProgramExpandsPatterns()) {
        // A name that exists as written is never expanded (only POSIX names may hold a "*").
        WriteFileBytesAt(Pics("", "odd*.png"), TextBytes("odd"));
        CommandLine line = Line({Pics("", "odd*.png")});
        line.suffix = "-p";
        std::vector<ApplyFile> files;
        // Expansion is asked for outright, as it is off by default on the systems this branch runs
        // on.
        HostStatus plan = PlanApplyFiles(line, 1, &files);
        ASSERT_TRUE(StatusIsDone(plan)) << plan.reason;
        ExpectPlan(files, {{Pics("", "odd*.png"), Pics("", "odd*-p.png"), "", 0, ""}});
    }
}

// The extension starts at the last dot, so "archive.tar.jpg" is split before ".jpg". A dot that
// begins the name starts no extension, and ".hidden" takes the suffix at its end. A dot that ends
// the name still counts: "dot." becomes "dot-x.".
TEST(OutputNamesTest, ASuffixGoesBeforeTheExtension) {
    const struct {
        const char* name;
        const char* suffix;
        const char* named;
    } cases[] = {
        {"photo.png", "-orbelune", "photo-orbelune.png"},
        {"archive.tar.jpg", "_x", "archive.tar_x.jpg"},
        {"plain", "-x", "plain-x"},
        {".hidden", "-x", ".hidden-x"},
        {".hidden.png", "-x", ".hidden-x.png"},
        {"dot.", "-x", "dot-x."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuffixedName(c.name, c.suffix), c.named) << c.name;
}
