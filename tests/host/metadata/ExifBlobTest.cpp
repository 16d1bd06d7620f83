// EXIF's prefix in front of a TIFF structure, and the JPEG segments that hold it: APP1 with the
// whole prefix, and no other.
#include "metadata/ExifBlob.h"

#include "bytes/JpegSegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Sends a table of payloads through HasExifPrefix and IsJpegExifSegment, then strips one blob with
// ExifWithoutPrefix. The first function judges the bytes, the second also needs the APP1 code, so
// the APP2 row expects 1 and then 0.
TEST(ExifBlobTest, OnlyAnApp1SegmentWithTheWholePrefixHoldsExif) {
    const struct {
        const char* what;
        uint8_t code;
        // Literals with zero bytes are given with their length, as a string built from the literal
        // by itself would end at the first zero.
        std::string payload;
        int prefixed, exif;
    } cases[] = {
        {"APP1 with the prefix and a header", kJpegApp1, std::string("Exif\0\0II*\0", 10), 1, 1},
        {"APP1 with the prefix alone", kJpegApp1, std::string("Exif\0\0", 6), 1, 1},
        {"APP1 with the prefix cut short", kJpegApp1, std::string("Exif\0", 5), 0, 0},
        {"APP1 with another sixth byte", kJpegApp1, std::string("Exif\0\1", 6), 0, 0},
        {"APP2 with the prefix", kJpegApp2, std::string("Exif\0\0", 6), 1, 0},
        {"APP1 of XMP", kJpegApp1, "http://ns.adobe.com/xap/1.0/", 0, 0},
    };
    for (const auto& c : cases) {
        const auto* payload = reinterpret_cast<const uint8_t*>(c.payload.data());
        EXPECT_EQ(HasExifPrefix(payload, c.payload.size()), c.prefixed) << c.what;
        EXPECT_EQ(IsJpegExifSegment(c.code, payload, c.payload.size()), c.exif) << c.what;
    }
    // Six bytes of prefix go and four stay; '*' is 42.
    std::string exif("Exif\0\0MM\0*", 10);
    EXPECT_EQ(ExifWithoutPrefix(reinterpret_cast<const uint8_t*>(exif.data()), exif.size()),
              (std::vector<uint8_t>{'M', 'M', 0, 42}));
}
