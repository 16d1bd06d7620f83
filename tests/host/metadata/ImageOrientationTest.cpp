// The EXIF orientation: the tag reset inside XMP packets, the thumbnail of a turned photo, and
// the eight orientations of one small asymmetric image turning into one upright picture.
#include "metadata/ImageOrientation.h"
#include "ExifFixture.h"
#include "HostTestSupport.h"
#include "metadata/ExifOrientation.h"
#include "system/HostMemory.h"

#include <gtest/gtest.h>

namespace {
// The image as a viewer shows it, built from plain whole-image steps (not from the host's
// position formula), so that each stored form below is worked out independently.
HostImage MirrorLeftRight(const HostImage& image) {
    // The copy gives out its size and channel count. Pixels are read from image and not from out,
    // because half of a row in out is already overwritten when the other half is filled.
    HostImage out = image;
    size_t c = size_t(image.channels);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            for (size_t k = 0; k < c; ++k)
                out.pixels[(size_t(y) * image.width + x) * c + k] =
                    image.pixels[(size_t(y) * image.width + (image.width - 1 - x)) * c + k];
    return out;
}

HostImage FlipTopBottom(const HostImage& image) {
    // Row y takes row height - 1 - y: with 3 rows, row 0 takes row 2 and row 1 takes itself.
    HostImage out = image;
    size_t c = size_t(image.channels);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            for (size_t k = 0; k < c; ++k)
                out.pixels[(size_t(y) * image.width + x) * c + k] =
                    image.pixels[(size_t(image.height - 1 - y) * image.width + x) * c + k];
    return out;
}

HostImage Transpose(const HostImage& image) {
    // Swapping the sides leaves the pixel count as it was, so the copied buffer already has the
    // right size.
    HostImage out = image;
    out.width = image.height;
    out.height = image.width;
    size_t c = size_t(image.channels);
    // The bounds are those of out, and each side of the assignment uses its own image's width as
    // the row length. For a 5 x 3 image, out is 3 x 5, and its pixel x = 2, y = 4 comes from
    // column 4 of row 2.
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (size_t k = 0; k < c; ++k)
                out.pixels[(size_t(y) * out.width + x) * c + k] =
                    image.pixels[(size_t(x) * image.width + y) * c + k];
    return out;
}

// What a camera stores for an upright picture when it writes orientation o: the orientation
// names the step that brings the stored pixels upright, so the stored pixels are the upright
// ones taken the opposite way.
HostImage StoredForm(const HostImage& upright, int32_t orientation) {
    // The inner call runs first. Orientations 5 to 8 include a Transpose, so their stored width
    // and height are swapped; 1 to 4 keep them. For 6, a row A B is transposed to A above B and
    // flipped to B above A, which a clockwise turn brings back to A B. Orientation 1 takes the
    // default.
    switch (orientation) {
    case 2: // shown mirrored
        return MirrorLeftRight(upright);
    case 3: // shown turned half round
        return MirrorLeftRight(FlipTopBottom(upright));
    case 4: // shown flipped
        return FlipTopBottom(upright);
    case 5: // shown transposed
        return Transpose(upright);
    case 6: // shown turned clockwise: stored turned anticlockwise
        return FlipTopBottom(Transpose(upright));
    case 7: // shown transposed across the other diagonal
        return MirrorLeftRight(FlipTopBottom(Transpose(upright)));
    case 8: // shown turned anticlockwise: stored turned clockwise
        return MirrorLeftRight(Transpose(upright));
    default:
        return upright;
    }
}

} // namespace

TEST(ImageOrientationTest, XmpOrientationIsResetInBothForms) {
    // The packet holds the value once as an attribute and twice as an element. The 12 shows that
    // the whole number is replaced and not one digit, so the packet comes out one byte shorter.
    // Its rdf prefix is bound nowhere, which must not stop the reset.
    std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" "
                         "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"><rdf:Description "
                         "tiff:Orientation=\"6\" a=\"b\"/>"
                         "<tiff:Orientation>8</tiff:Orientation><tiff:Orientation>12"
                         "</tiff:Orientation></x:xmpmeta>";
    std::vector<uint8_t> xmp(packet.begin(), packet.end());
    ASSERT_EQ(SetXmpOrientation(&xmp, 1), 1);
    std::string expected = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" "
                           "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"><rdf:Description "
                           "tiff:Orientation=\"1\" a=\"b\"/>"
                           "<tiff:Orientation>1</tiff:Orientation><tiff:Orientation>1"
                           "</tiff:Orientation></x:xmpmeta>";
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), expected);
    std::vector<uint8_t> none = {'<', 'a', '/', '>'};
    EXPECT_EQ(SetXmpOrientation(&none, 1), 0);
}

// The property is found by its namespace, not by its spelling: under any prefix bound to the
// TIFF namespace, and nowhere in text, CDATA, comments or under a prefix bound elsewhere.
TEST(ImageOrientationTest, XmpOrientationIsFoundByItsNamespace) {
    const std::string tiff = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
    // The default-namespace row keeps the spaces round its number. In the out-of-scope row the
    // prefix is declared on B, which is closed before its sibling C uses it. In the last row the
    // inner binding hides the outer one inside B alone, so the 6 there stays and the 6 after B's
    // end becomes 1.
    const struct {
        const char* what;
        std::string packet, expected; // expected empty: left as it is
    } cases[] = {
        {"another prefix",
         "<r:RDF xmlns:r=\"r\"><r:D xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" t:Orientation='6'/>"
         "</r:RDF>",
         "<r:RDF xmlns:r=\"r\"><r:D xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" t:Orientation='1'/>"
         "</r:RDF>"},
        {"default namespace, element",
         "<D xmlns=\"http://ns.adobe.com/tiff/1.0/\"><Orientation> 6 </Orientation></D>",
         "<D xmlns=\"http://ns.adobe.com/tiff/1.0/\"><Orientation> 1 </Orientation></D>"},
        {"text of a description",
         "<D " + tiff +
             " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description>"
             "tiff:Orientation=\"6\" and &lt;tiff:Orientation&gt;6</dc:description></D>",
         ""},
        {"CDATA and a comment",
         "<D " + tiff +
             "><d><![CDATA[<tiff:Orientation>6</tiff:Orientation>]]></d>"
             "<!-- tiff:Orientation=\"6\" --></D>",
         ""},
        {"the prefix bound elsewhere", "<D xmlns:tiff=\"urn:other\" tiff:Orientation=\"6\"/>", ""},
        {"the prefix bound nowhere", "<D tiff:Orientation=\"6\"/>", ""},
        {"out of scope", "<A><B " + tiff + "/><C tiff:Orientation=\"6\"/></A>", ""},
        {"rebound inside",
         "<A " + tiff +
             "><B xmlns:tiff=\"urn:other\"><tiff:Orientation>6</tiff:Orientation>"
             "</B><tiff:Orientation>6</tiff:Orientation></A>",
         "<A " + tiff +
             "><B xmlns:tiff=\"urn:other\"><tiff:Orientation>6</tiff:Orientation>"
             "</B><tiff:Orientation>1</tiff:Orientation></A>"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> xmp(c.packet.begin(), c.packet.end());
        // An empty expected text stands for a result of 0 as well as for unchanged bytes, so both
        // are checked in such a row.
        EXPECT_EQ(SetXmpOrientation(&xmp, 1), c.expected.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(std::string(xmp.begin(), xmp.end()), c.expected.empty() ? c.packet : c.expected)
            << c.what;
    }
}

// Only a turn by the file's own orientation resets XMP's: an orientation XMP alone states is
// not applied, and stays, so that it is not lost.
TEST(ImageOrientationTest, AnXmpOnlyOrientationIsLeftAsStored) {
    std::mt19937 random(8);
    const std::string packet = "<D xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                               "tiff:Orientation=\"6\"/>";
    const std::string upright = "<D xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                                "tiff:Orientation=\"1\"/>";
    // Orientation 1 needs no turn, and 9 and 0 are outside 1 to 8 and taken as 1, so these three
    // leave XMP's 6 alone. 6 and 3 turn the pixels, after which a 6 left in XMP would have a
    // viewer turn them a second time.
    const struct {
        int32_t stored; // the file's own orientation
        std::string xmp;
    } cases[] = {{1, packet}, {9, packet}, {0, packet}, {6, upright}, {3, upright}};
    for (const auto& c : cases) {
        DecodedImage decoded{};
        decoded.image = MakeRandomHostImage(4, 3, 3, random);
        // The turn is driven by this field: no EXIF blob is set here, and a stored 6 still swaps
        // the sides.
        decoded.metadata.orientation = c.stored;
        decoded.metadata.blobs[kMetadataXmp].assign(packet.begin(), packet.end());
        ASSERT_TRUE(IsDone(OrientUpright(&decoded)));
        const std::vector<uint8_t>& xmp = decoded.metadata.blobs[kMetadataXmp];
        EXPECT_EQ(std::string(xmp.begin(), xmp.end()), c.xmp) << c.stored;
        // Orientations 5 to 8 swap the sides, so 4 x 3 becomes 3 x 4. Orientation 3 keeps the
        // width of 4, and so does 9, which is above the range.
        EXPECT_EQ(decoded.image.width, c.stored >= 5 && c.stored <= 8 ? 3 : 4) << c.stored;
    }
}

// A turned photo's EXIF thumbnail still shows it as stored: its directory is unlinked with a
// note, every other entry kept. An upright photo keeps it.
TEST(ImageOrientationTest, TheThumbnailOfATurnedPhotoIsDropped) {
    std::mt19937 random(9);
    for (int bigEndian = 0; bigEndian <= 1; ++bigEndian) {
        for (int32_t orientation : {1, 3, 6}) {
            ExifFixture camera = MakeCameraExif(bigEndian, uint16_t(orientation));
            DecodedImage decoded{};
            decoded.image = MakeRandomHostImage(4, 3, 3, random);
            decoded.metadata.orientation = orientation;
            decoded.metadata.blobs[kMetadataExif] = camera.block;
            ASSERT_TRUE(IsDone(OrientUpright(&decoded)));
            const std::vector<uint8_t>& exif = decoded.metadata.blobs[kMetadataExif];
            ExifDirectories read;
            std::vector<uint16_t> unknown;
            ASSERT_EQ(ReadExifDirectories(exif.data(), exif.size(), nullptr, &read, &unknown), 1);
            std::string what = std::to_string(orientation) + (bigEndian ? " big" : " little");
            EXPECT_EQ(read.hasThumbnail, orientation == 1) << what;
            EXPECT_EQ(decoded.notes,
                      orientation == 1
                          ? std::vector<std::string>{}
                          : std::vector<std::string>{"EXIF thumbnail dropped (it shows the photo "
                                                     "as stored, not upright)"})
                << what;
            // An equal size shows that the thumbnail's directory is unlinked and its bytes are not
            // cut out. Offsets in EXIF count from the TIFF header, so cutting bytes would move the
            // values that other entries point at.
            EXPECT_EQ(exif.size(), camera.block.size()) << what;
            // IFD0 is left out of the comparison, because its orientation entry now says 1 where
            // the fixture of a turned photo says 3 or 6. The last check of the loop covers that
            // value.
            ExpectSameEntries(read.exif, camera.directories.exif, what);
            ExpectSameEntries(read.gps, camera.directories.gps, what);
            EXPECT_EQ(ReadExifOrientation(exif), 1) << what;
        }
    }
}

TEST(ImageOrientationTest, EveryOrientationTurnsIntoTheSameUprightImage) {
    std::mt19937 random(8);
    for (int32_t channels : {1, 2, 3, 4}) {
        // The sizes cover sides that differ, a single column, a single row, and a square, where a
        // wrong turn keeps the size and shows in the pixels alone. One pair must name its type,
        // because the element type of the list is deduced from it.
        for (auto size : {std::pair<int32_t, int32_t>{5, 3}, {1, 4}, {7, 1}, {6, 6}}) {
            HostImage upright = MakeRandomHostImage(size.first, size.second, channels, random);
            for (int32_t orientation = 1; orientation <= 8; ++orientation) {
                HostImage turned = StoredForm(upright, orientation);
                ASSERT_EQ(TurnImageUpright(&turned, orientation), 1);
                EXPECT_EQ(turned.width, upright.width) << orientation;
                EXPECT_EQ(turned.height, upright.height) << orientation;
                EXPECT_EQ(turned.pixels, upright.pixels)
                    << "orientation " << orientation << ", " << size.first << " x " << size.second
                    << ", " << channels << " channels";
            }
        }
    }
}

TEST(ImageOrientationTest, OrientationsOutsideTheRangeAreTakenAsUpright) {
    std::mt19937 random(3);
    for (int32_t orientation : {0, 9, 65535}) {
        DecodedImage decoded{};
        decoded.image = MakeRandomHostImage(4, 3, 3, random);
        HostImage stored = decoded.image;
        decoded.metadata.orientation = orientation;
        decoded.metadata.blobs[kMetadataExif] = MakeOrientedExif(1, orientation);
        ASSERT_TRUE(IsDone(OrientUpright(&decoded)));
        EXPECT_EQ(decoded.image.pixels, stored.pixels);
        EXPECT_EQ(decoded.metadata.orientation, 1);
        // The tag is reset though no pixel moved, so that the field, the tag and the picture agree
        // on 1 afterwards.
        EXPECT_EQ(ReadExifOrientation(decoded.metadata.blobs[kMetadataExif]), 1);
        ASSERT_EQ(decoded.notes.size(), 1u);
        EXPECT_EQ(decoded.notes[0], "orientation " + std::to_string(orientation) +
                                        " is outside 1 to 8; taken as 1 (as stored)");
    }
}

TEST(ImageOrientationTest, TurningResetsTheTagsAndFailsCleanlyWithoutMemory) {
    std::mt19937 random(6);
    HostImage upright = MakeRandomHostImage(5, 3, 3, random);
    DecodedImage decoded{};
    decoded.image = StoredForm(upright, 6);
    decoded.metadata.orientation = 6;
    decoded.metadata.blobs[kMetadataExif] = MakeOrientedExif(0, 6);
    std::string packet = "<d xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation='6'/>";
    decoded.metadata.blobs[kMetadataXmp].assign(packet.begin(), packet.end());
    // Taken before either call, so the failing run works on its own image and decoded enters the
    // second run as stored.
    DecodedImage copy = decoded;

    // The hooks are global. The first reset clears what an earlier test may have left, and the
    // second must come before the next OrientUpright, which would otherwise run with the failure
    // still set.
    ResetHostHooks();
    g_hostHooks.failAllocationNumber = 1;
    HostStatus failed = OrientUpright(&copy);
    ResetHostHooks();
    EXPECT_EQ(failed.kind, kStatusOutOfMemory);
    EXPECT_EQ(failed.reason, "out of memory");

    ASSERT_TRUE(IsDone(OrientUpright(&decoded)));
    EXPECT_EQ(decoded.image.pixels, upright.pixels);
    EXPECT_EQ(decoded.metadata.orientation, 1);
    // The blob is compared whole, so a change to bytes other than the tag's value would show as
    // well.
    EXPECT_EQ(decoded.metadata.blobs[kMetadataExif], MakeOrientedExif(0, 1));
    std::string reset(decoded.metadata.blobs[kMetadataXmp].begin(),
                      decoded.metadata.blobs[kMetadataXmp].end());
    EXPECT_EQ(reset, "<d xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation='1'/>");
    EXPECT_TRUE(decoded.notes.empty());
}
