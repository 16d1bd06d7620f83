// The progress bar's label: at most 32 terminal columns, cut between characters.
#include "system/ProgressBar.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// The label part of a bar: everything before " [".
std::string LabelOf(const std::string& bar) {
    return bar.substr(0, bar.rfind(" ["));
}

std::string Repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}
} // namespace

TEST(ProgressBarTest, LabelsAreCutBetweenCharacters) {
    const std::string japanese = "\xE5\x86\x99\xE7\x9C\x9F"; // two wide characters, 3 bytes each
    const std::string accented = "\xC3\xA9";                 // one character, 2 bytes, 1 column
    const std::string face = "\xF0\x9F\x98\x80";             // 4 bytes, 2 columns
    const struct {
        std::string label;
        std::string shown;
    } cases[] = {
        {"a.png", "a.png"},
        {Repeated("x", 32), Repeated("x", 32)},
        {Repeated("x", 33), "..." + Repeated("x", 29)},
        // 29 columns after "...": ".png" leaves 25, and twelve wide characters take 24 of them,
        // as half a character cannot be shown.
        {"dir/" + Repeated(japanese, 20) + ".png", "..." + Repeated(japanese, 6) + ".png"},
        {Repeated(japanese, 20) + "x.png", "..." + Repeated(japanese, 6) + "x.png"},
        {Repeated(accented, 40), "..." + Repeated(accented, 29)},
        {Repeated(face, 20), "..." + Repeated(face, 14)},
        // A stray byte is one character; it is never joined to its neighbours.
        {Repeated("y", 30) + "\xFF" + "z.png", "..." + Repeated("y", 23) + "\xFF" + "z.png"},
    };
    for (const auto& c : cases) {
        std::string bar = FormatProgressBar(c.label, 5, 10);
        EXPECT_EQ(LabelOf(bar), c.shown) << c.label;
        EXPECT_LE(ColumnsOfText(LabelOf(bar)), 32u) << c.label;
        EXPECT_EQ(bar.substr(LabelOf(bar).size()),
                  " [###############...............] 50% 5/10 rows");
    }
}

TEST(ProgressBarTest, ColumnsCountWideCharactersTwice) {
    EXPECT_EQ(ColumnsOfText(""), 0u);
    EXPECT_EQ(ColumnsOfText("abc"), 3u);
    EXPECT_EQ(ColumnsOfText("\xE5\x86\x99\xE7\x9C\x9F"), 4u);
    EXPECT_EQ(ColumnsOfText("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(ColumnsOfText("\xF0\x9F\x98\x80"), 2u);
    EXPECT_EQ(ColumnsOfText("\xE5\x86"), 2u); // a cut sequence: two stray bytes
}

TEST(ProgressBarTest, TheBarIsErasedOverTheColumnsItTook) {
    TemporaryFolder folder;
    std::FILE* stream = std::fopen((folder.directory + "bar.txt").c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    ProgressBar bar;
    std::string label = "\xE5\x86\x99\xE7\x9C\x9F.png";
    StartProgressBar(&bar, stream, label, 4);
    size_t columns = ColumnsOfText(FormatProgressBar(label, 0, 4));
    EXPECT_EQ(bar.drawnLength, columns);
    EraseProgressBar(&bar);
    std::rewind(stream);
    std::string written;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
        written += char(c);
    std::fclose(stream);
    EXPECT_EQ(written,
              "\r" + FormatProgressBar(label, 0, 4) + "\r" + std::string(columns, ' ') + "\r");
}
