// The orientation tag of an EXIF blob: read and reset in either byte order, and damaged blobs,
// which hold none and are left as they are.
#include "metadata/ExifOrientation.h"
#include "ExifFixture.h"

#include <gtest/gtest.h>

TEST(ExifOrientationTest, TheTagIsReadAndResetInEitherByteOrder) {
    for (int bigEndian = 0; bigEndian <= 1; ++bigEndian) {
        for (int32_t orientation : {1, 6, 8, 0, 9, 300}) {
            std::vector<uint8_t> exif = MakeOrientedExif(bigEndian, orientation);
            EXPECT_EQ(ReadExifOrientation(exif), orientation) << bigEndian;
            std::vector<uint8_t> reset = exif;
            ASSERT_EQ(SetExifOrientation(&reset, 1), 1);
            EXPECT_EQ(ReadExifOrientation(reset), 1);
            EXPECT_EQ(reset, MakeOrientedExif(bigEndian, 1)) << "only the value's bytes change";
            // The same on bytes inside a larger block, none of those around them touched.
            std::vector<uint8_t> block(3, 0xEE), expected(3, 0xEE);
            block.insert(block.begin() + 1, exif.begin(), exif.end());
            expected.insert(expected.begin() + 1, reset.begin(), reset.end());
            ASSERT_EQ(SetExifOrientation(block.data() + 1, exif.size(), 1), 1);
            EXPECT_EQ(block, expected);
        }
    }
    EXPECT_EQ(ReadExifOrientation(MakeOrientationExif(7)), 7);
}

TEST(ExifOrientationTest, DamagedExifHasNoOrientation) {
    std::vector<uint8_t> whole = MakeOrientedExif(0, 6);
    struct Case {
        const char* name;
        std::vector<uint8_t> exif;
    };
    std::vector<Case> cases = {{"empty", {}}, {"header only", {whole.begin(), whole.begin() + 8}}};
    cases.push_back({"cut in the last entry", {whole.begin(), whole.begin() + 28}});
    std::vector<uint8_t> farIfd = whole;
    farIfd[4] = 0xF0; // IFD0 beyond the end
    cases.push_back({"IFD0 outside", farIfd});
    std::vector<uint8_t> manyEntries = whole;
    manyEntries[8] = 0xFF; // more entries than the blob holds
    cases.push_back({"entry count too large", manyEntries});
    std::vector<uint8_t> wrongType = whole;
    wrongType[24] = 4; // LONG instead of SHORT
    cases.push_back({"orientation of another type", wrongType});
    std::vector<uint8_t> notTiff = whole;
    notTiff[0] = 'X';
    cases.push_back({"no byte order", notTiff});
    for (Case& c : cases) {
        EXPECT_EQ(ReadExifOrientation(c.exif), 0) << c.name;
        std::vector<uint8_t> before = c.exif;
        EXPECT_EQ(SetExifOrientation(&c.exif, 1), 0) << c.name;
        EXPECT_EQ(c.exif, before) << c.name;
        EXPECT_EQ(SetExifOrientation(c.exif.data(), c.exif.size(), 1), 0) << c.name;
        EXPECT_EQ(c.exif, before) << c.name;
    }
}
