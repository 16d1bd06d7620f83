// PNG metadata chunks on a file's bytes: spliced into an encoder's file with correct checksums and
// read back byte for byte (by libspng too, in the native build), the encoder's own chunks of
// those kinds replaced, and damaged or oversized chunks dropped with a note.
#include "metadata/PngMetadata.h"

#include "HostTestSupport.h"
#include "bytes/ByteOrder.h"
#include "bytes/PngChunks.h"
#include "metadata/ExifOrientation.h"
#include "system/HostMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// The chunk types of a file in order, each whole and checked for its checksum against a plain
// CRC-32.
std::vector<std::string> ChunkTypes(const std::vector<uint8_t>& png) {
    std::vector<std::string> types;
    // Returning 1 goes on to the next chunk. A cut chunk returns 0 before the loop below, which
    // would otherwise index past the end of the file.
    WalkPngChunks(png.data(), png.size(), [&](const PngChunk& chunk) {
        EXPECT_EQ(chunk.whole, 1) << chunk.type;
        if (!chunk.whole)
            return 0;
        // A PNG checksum covers the type and the data but not the length field, so the sum starts
        // 4 bytes into the chunk and ends at start + 8 + length. It starts from all ones and is
        // complemented at the end. The inner mask, 0 minus the low bit, is all ones or zero, which
        // applies the polynomial without a branch.
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = chunk.start + 4; i < chunk.start + 8 + chunk.length; ++i) {
            crc ^= png[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        EXPECT_EQ(BigEndian32(chunk.data + chunk.length), ~crc) << chunk.type;
        types.push_back(chunk.type);
        return 1;
    });
    return types;
}

// The orientation is set to 1 first, so a file whose EXIF is absent or dropped must still report 1
// afterwards. The reader returns 1 even when it drops chunks; the notes tell of those.
DecodedImage ReadChunks(const std::vector<uint8_t>& png) {
    DecodedImage decoded{};
    decoded.metadata.orientation = 1;
    EXPECT_EQ(ReadPngMetadataChunks(png.data(), png.size(), &decoded), 1);
    return decoded;
}

// Expects success also when blobs are left out: a refused blob shows up only in the notes, and the
// rest of the file is still written.
std::vector<uint8_t> Splice(const std::vector<uint8_t>& png, const ImageMetadata& metadata,
                            std::vector<std::string>* notes) {
    std::vector<uint8_t> file;
    EXPECT_EQ(SplicePngMetadata(png.data(), png.size(), metadata, 6, &file, notes), 1);
    return file;
}

// The first vector is taken by value, so a caller's prefix or chunk is extended in a copy and can
// be used again.
std::vector<uint8_t> Concatenated(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
} // namespace

TEST(PngMetadataTest, SplicedChunksFollowTheHeaderAndReadBackByteForByte) {
    std::mt19937 random(41);
    HostImage image = MakeRandomHostImage(7, 5, 3, random);
    for (int32_t orientation : {1, 6}) {
        ImageMetadata metadata = MakeSomeMetadata(3000, orientation, random);
        std::vector<std::string> notes;
        std::vector<uint8_t> file = Splice(PlainPngOf(image), metadata, &notes);
        EXPECT_TRUE(notes.empty());
        // The order is the same for both orientations. The profile has to come before the image
        // data, as PNG requires of iCCP, and the other two are placed there with it.
        EXPECT_EQ(ChunkTypes(file),
                  (std::vector<std::string>{"IHDR", "iCCP", "eXIf", "iTXt", "IDAT", "IEND"}));
        DecodedImage read = ReadChunks(file);
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_EQ(read.metadata.blobs[kind], metadata.blobs[kind]) << kind;
        EXPECT_EQ(read.metadata.orientation, orientation);
        EXPECT_EQ(PngChunksOrientation(file.data(), file.size()), orientation);
        // The build's own decoder (libspng natively) reads the same file alike.
        DecodedImage decoded{};
        ASSERT_TRUE(IsDone(DecodeImage(file, &decoded)));
        EXPECT_EQ(decoded.image.pixels, image.pixels);
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_EQ(decoded.metadata.blobs[kind], metadata.blobs[kind]) << kind;
        EXPECT_EQ(decoded.metadata.orientation, orientation);
    }
}

TEST(PngMetadataTest, TheEncodersOwnChunksOfThoseKindsAreReplaced) {
    std::mt19937 random(42);
    ImageMetadata old = MakeSomeMetadata(100, 3, random);
    std::vector<uint8_t> oldExif = old.blobs[kMetadataExif];
    // The 22 bytes are the 17-character keyword and five zeros: its terminator, the compression
    // flag, the compression method, and the ends of an empty language tag and an empty translated
    // keyword. The explicit length is needed because a string made from the literal alone would
    // stop at the first zero.
    std::vector<uint8_t> oldXmp = Concatenated(
        TextBytes(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22)), old.blobs[kMetadataXmp]);
    std::vector<uint8_t> other = TextBytes(std::string("Comment\0kept", 12));
    // A one-pixel grey image whose only row is filter byte 0 and sample 9. It carries chunks of
    // the replaced kinds around a text chunk that has to survive.
    std::vector<uint8_t> png =
        EncodeRawPng(Ihdr(1, 1, 8, 0),
                     {{"sRGB", {0}}, {"eXIf", oldExif}, {"tEXt", other}, {"iTXt", oldXmp}}, {0, 9});
    ImageMetadata metadata = MakeSomeMetadata(500, 8, random);
    std::vector<std::string> notes;
    std::vector<uint8_t> file = Splice(png, metadata, &notes);
    // The sRGB chunk goes as well, since PNG advises against having it beside an iCCP. The tEXt
    // chunk is kept and now follows the three new ones.
    EXPECT_EQ(ChunkTypes(file),
              (std::vector<std::string>{"IHDR", "iCCP", "eXIf", "iTXt", "tEXt", "IDAT", "IEND"}));
    DecodedImage read = ReadChunks(file);
    for (int kind = 0; kind < kMetadataKindCount; ++kind)
        EXPECT_EQ(read.metadata.blobs[kind], metadata.blobs[kind]) << kind;
    // With nothing to carry of a kind, the encoder's chunk of that kind stays.
    ImageMetadata profileOnly{};
    profileOnly.blobs[kMetadataIccProfile] = metadata.blobs[kMetadataIccProfile];
    // Splices into the original file again, not into the last result, so the old EXIF and XMP are
    // there to be kept. sRGB still gives way to the profile, and the kept chunks stay in their own
    // order.
    file = Splice(png, profileOnly, &notes);
    EXPECT_EQ(ChunkTypes(file),
              (std::vector<std::string>{"IHDR", "iCCP", "eXIf", "tEXt", "iTXt", "IDAT", "IEND"}));
    EXPECT_EQ(ReadChunks(file).metadata.blobs[kMetadataExif], oldExif);
}

TEST(PngMetadataTest, BlobsPngCannotTakeAreLeftOutWithANote) {
    std::mt19937 random(43);
    ImageMetadata metadata{};
    metadata.blobs[kMetadataExif] = TextBytes("not a TIFF structure");
    // An iTXt text may not contain a zero byte. The length of 8 keeps the one in the middle, which
    // would otherwise end the string after "<x>".
    metadata.blobs[kMetadataXmp] = TextBytes(std::string("<x>\0</x>", 8));
    std::vector<std::string> notes;
    std::vector<uint8_t> file =
        Splice(PlainPngOf(MakeRandomHostImage(2, 2, 1, random)), metadata, &notes);
    EXPECT_EQ(notes, (std::vector<std::string>{"EXIF dropped (PNG refused it as damaged)",
                                               "XMP dropped (it holds a zero byte)"}));
    EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    std::vector<uint8_t> notPng = {'n', 'o'};
    EXPECT_EQ(SplicePngMetadata(notPng.data(), notPng.size(), metadata, 6, &file, &notes), 0);
}

TEST(PngMetadataTest, ACompressedXmpTextIsInflated) {
    std::vector<uint8_t> xmp = TextBytes("<x:xmpmeta>" + std::string(3000, 'x') + "</x:xmpmeta>");
    // Here the flag after the keyword's terminator is 1 for compressed, the method is 0, the
    // language tag is "en" and the translated keyword is empty: 17 + 1 + 1 + 1 + 3 + 1 = 24 bytes
    // before the zlib stream.
    std::vector<uint8_t> chunk = TextBytes(std::string("XML:com.adobe.xmp\0\1\0en\0\0", 24));
    chunk = Concatenated(chunk, StoredZlibStream(xmp));
    DecodedImage read = ReadChunks(EncodeRawPng(Ihdr(1, 1, 8, 0), {{"iTXt", chunk}}, {0, 9}));
    EXPECT_EQ(read.metadata.blobs[kMetadataXmp], xmp);
    EXPECT_TRUE(read.notes.empty());
}

TEST(PngMetadataTest, DamagedChunksAreDroppedWithANote) {
    std::vector<uint8_t> exif = MakeOrientationExif(6);
    std::vector<uint8_t> profile = Concatenated(TextBytes(std::string("ICC\0\0", 5)),
                                                StoredZlibStream(std::vector<uint8_t>(64, 1)));
    std::vector<uint8_t> xmp = TextBytes(std::string("XML:com.adobe.xmp\0\0\0\0\0<x/>", 26));
    std::vector<uint8_t> bomb = Concatenated(TextBytes(std::string("ICC\0\0", 5)),
                                             StoredZlibStream(std::vector<uint8_t>(17 << 20, 7)));
    // Takes off the end of the zlib stream, while the chunk around it is written with a matching
    // length and checksum, so only inflating it can show the damage.
    std::vector<uint8_t> cutProfile(profile.begin(), profile.end() - 10);
    // Index 4 is the compression method, after "ICC" and its terminator. PNG defines only method
    // 0.
    std::vector<uint8_t> wrongMethod = profile;
    wrongMethod[4] = 1;
    // Index 18 is the compression flag, after the 17-character keyword and its terminator. Only 0
    // and 1 are defined.
    std::vector<uint8_t> wrongFlag = xmp;
    wrongFlag[18] = 2;
    // 21 bytes end just after the language tag's terminator, so the zero that closes the
    // translated keyword is missing.
    std::vector<uint8_t> noFields(xmp.begin(), xmp.begin() + 21);
    const struct {
        const char* what;
        PngChunkBytes chunk;
        // When 1, the contents are sound and only the stored checksum is wrong; when 0, the
        // checksum is right and the contents themselves must be refused.
        int spoilChecksum;
        const char* note;
    } cases[] = {
        {"EXIF checksum", {"eXIf", exif}, 1, "damaged EXIF dropped"},
        {"profile checksum", {"iCCP", profile}, 1, "damaged ICC profile dropped"},
        {"XMP checksum", {"iTXt", xmp}, 1, "damaged XMP dropped"},
        {"EXIF not TIFF", {"eXIf", TextBytes(std::string("MM\0*", 4))}, 0, "damaged EXIF dropped"},
        {"profile cut short", {"iCCP", cutProfile}, 0, "damaged ICC profile dropped"},
        {"profile method", {"iCCP", wrongMethod}, 0, "damaged ICC profile dropped"},
        {"profile without name",
         {"iCCP", TextBytes("no zero byte")},
         0,
         "damaged ICC profile dropped"},
        {"XMP flag", {"iTXt", wrongFlag}, 0, "damaged XMP dropped"},
        {"XMP fields", {"iTXt", noFields}, 0, "damaged XMP dropped"},
        {"profile bomb", {"iCCP", bomb}, 0, "ICC profile dropped (larger than 16 MB)"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> png = EncodeRawPng(Ihdr(1, 1, 8, 0), {c.chunk}, {0, 9});
        // 33 is the 8-byte signature plus the 25 bytes of IHDR, and 8 more pass this chunk's
        // length and type. Adding the data size lands on the first checksum byte, where flipping
        // one bit is enough.
        if (c.spoilChecksum)
            png[33 + 8 + c.chunk.data.size()] ^= 0x40; // after IHDR and the chunk's own header
        DecodedImage read = ReadChunks(png);
        EXPECT_EQ(read.notes, std::vector<std::string>{c.note}) << c.what;
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_TRUE(read.metadata.blobs[kind].empty()) << c.what;
        EXPECT_EQ(read.metadata.orientation, 1) << c.what;
        // The image still decodes, whichever codec the build has.
        DecodedImage decoded{};
        // The comparison goes through std::string because comparing the bare pointers would not
        // compare the text.
        if (std::string(c.what) != "profile bomb")
            EXPECT_TRUE(IsDone(DecodeImage(png, &decoded))) << c.what;
    }
    // A profile that deflates small and inflates past the limit is stopped there.
    ImageMetadata large{};
    // 17 MB of zeros deflate to under 1 MB, so the size of the chunk gives no warning: the limit
    // has to be applied to the inflated bytes. The splice itself takes a profile of this size.
    large.blobs[kMetadataIccProfile].assign(size_t(17) << 20, 0);
    std::vector<std::string> notes;
    std::vector<uint8_t> deflated = Splice(PlainPngOf(HostImage{1, 1, 1, {5}}), large, &notes);
    ASSERT_LT(deflated.size(), size_t(1) << 20);
    DecodedImage read = ReadChunks(deflated);
    EXPECT_EQ(read.notes, std::vector<std::string>{"ICC profile dropped (larger than 16 MB)"});
    EXPECT_TRUE(read.metadata.blobs[kMetadataIccProfile].empty());
    // Only the first chunk of a kind counts; a second EXIF is not read.
    std::vector<uint8_t> png =
        EncodeRawPng(Ihdr(1, 1, 8, 0), {{"eXIf", exif}, {"eXIf", MakeOrientationExif(3)}}, {0, 9});
    EXPECT_EQ(ReadChunks(png).metadata.blobs[kMetadataExif], exif);
}

TEST(PngMetadataTest, EveryFailedAllocationFailsTheSpliceCleanly) {
    std::mt19937 random(44);
    std::vector<uint8_t> png = PlainPngOf(MakeRandomHostImage(3, 3, 3, random));
    ImageMetadata metadata = MakeSomeMetadata(2000, 1, random);
    std::vector<uint8_t> whole;
    std::vector<std::string> notes;
    ASSERT_EQ(SplicePngMetadata(png.data(), png.size(), metadata, 6, &whole, &notes), 1);
    // Fails the first allocation, then the second, and so on, with no upper bound: the loop ends
    // at the first splice that succeeds. If a splice needs 12 allocations, rounds 1 to 12 fail and
    // round 13 succeeds with 12 used.
    for (int32_t failing = 1;; ++failing) {
        ResetHostHooks();
        g_hostHooks.failAllocationNumber = failing;
        std::vector<uint8_t> file;
        int spliced = SplicePngMetadata(png.data(), png.size(), metadata, 6, &file, &notes);
        // Read before the hooks are reset, for the check below that the chosen allocation was
        // never reached. A splice that reported success in spite of a failed allocation would have
        // used at least that many.
        int used = g_hostHooks.allocations;
        ResetHostHooks();
        if (spliced) {
            EXPECT_EQ(file, whole);
            EXPECT_LT(used, failing);
            break;
        }
        EXPECT_TRUE(file.empty()) << failing;
        DecodedImage decoded{};
        // The reader gets the same failing number on the complete file. It may fail or succeed,
        // but if it reports success the profile has to be whole, not silently missing or cut.
        g_hostHooks.failAllocationNumber = failing;
        int read = ReadPngMetadataChunks(whole.data(), whole.size(), &decoded);
        ResetHostHooks();
        if (read)
            EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile],
                      metadata.blobs[kMetadataIccProfile]);
    }
}
