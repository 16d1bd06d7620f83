// Metadata through the build's codecs: the ICC profile, EXIF and XMP byte for byte through
// every pair of formats that hold them, a note for what an output cannot hold, and photos
// turned upright by orientation before the plug-in sees them.
#include "ExifFixture.h"
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "metadata/ExifOrientation.h"
#include "metadata/ImageOrientation.h"
#include "support/TestSupport.h"
#include "system/HostMemory.h"
#include "system/HostSystem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// A stand-in profile: an ICC-like header with its size and signature, then distinct bytes.
std::vector<uint8_t> MakeProfile(size_t size, std::mt19937& random) {
    // The size must be at least 40, since the signature is written at bytes 36 to 39. The bytes
    // outside the size field and the signature stay random, so a mixed-up or shortened copy shows
    // in a byte comparison.
    std::vector<uint8_t> profile(size);
    for (uint8_t& byte : profile)
        byte = uint8_t(random());
    // The size goes in big-endian, as ICC headers store it: 3000 becomes 00 00 0B B8 and 150001
    // becomes 00 02 49 F1.
    for (int i = 0; i < 4; ++i)
        profile[size_t(i)] = uint8_t(size >> (24 - 8 * i));
    std::memcpy(&profile[36], "acsp", 4);
    return profile;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The EXIF entries a TIFF file carries, in either byte order.
ExifDirectories CarriedExif(int bigEndian) {
    // The entries have already been through CarriedThroughTiff, so a block built from them holds
    // nothing a TIFF would have to leave out. The pair test relies on this when it allows no notes
    // about single entries.
    return CarriedThroughTiff(MakeCameraExif(bigEndian, 1).directories);
}

// Fills all three kinds of blob beside orientation 1, which the XMP text repeats. The profile is
// drawn from the generator, xmpPadding widens the XMP with that many spaces, and exifBigEndian
// picks the byte order of the EXIF block.
ImageMetadata MakeMetadata(size_t profileSize, size_t xmpPadding, std::mt19937& random,
                           int exifBigEndian = 0) {
    ImageMetadata metadata;
    metadata.orientation = 1;
    metadata.blobs[kMetadataIccProfile] = MakeProfile(profileSize, random);
    std::vector<uint8_t> exif = WriteExifBlock(CarriedExif(exifBigEndian));
    // Bytes after the directories that the codecs holding EXIF as a block keep as they are.
    exif.insert(exif.end(), {'M', 'a', 'k', 'e', 0, 0xFF, 0x00, 0x7F});
    metadata.blobs[kMetadataExif] = exif;
    // The hex escapes end where they should because the t after \xA9 is no hexadecimal digit; a
    // letter from a to f there would be read as part of the escape.
    std::string xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                      "xmlns:x='adobe:ns:meta/'><rdf:Description tiff:Orientation='1' "
                      "dc:title='Orbelune \xC3\xA9t\xC3\xA9'/>" +
                      std::string(xmpPadding, ' ') + "</x:xmpmeta><?xpacket end='w'?>";
    metadata.blobs[kMetadataXmp] = Bytes(xmp);
    return metadata;
}

// A codec with an empty holds mask is left out, because a pair with it would have no metadata to
// compare. The list borrows pointers to the registered codecs and owns none of them.
std::vector<const ImageCodec*> CodecsHoldingMetadata() {
    std::vector<const ImageCodec*> codecs;
    for (size_t i = 0; i < g_imageCodecCount; ++i)
        if (g_imageCodecs[i]->holds != 0)
            codecs.push_back(g_imageCodecs[i]);
    return codecs;
}

// Saves and loads again; the decoded metadata, with the save's notes.
DecodedImage RoundTrip(const HostImage& image, const ImageMetadata& metadata, ImageFormat format,
                       std::vector<std::string>* notes) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failed save or decode the caller still gets an image, possibly the zeroed one, and its own
    // checks run on that. A caller that wants the notes of one save clears its list first.
    std::vector<uint8_t> file;
    EncoderSettings settings = kDefaultEncoderSettings;
    EXPECT_TRUE(IsDone(SaveImage(image, metadata, format, settings, &file, notes)));
    DecodedImage decoded{};
    EXPECT_TRUE(IsDone(DecodeImage(file, &decoded))) << ImageFormatName(format);
    return decoded;
}

// The mask has one bit per kind: kind 2 is held when bit value 4 is set. The comparison brings the
// answer to 0 or 1.
int Holds(const ImageCodec* codec, int kind) {
    return (codec->holds & (1u << kind)) != 0;
}

// The notes on what a format cannot hold, without those an encoder adds about itself.
std::vector<std::string> NotesOfFormat(const std::vector<std::string>& notes) {
    // The words "cannot hold" tell a format's limit from an encoder's. "EXIF dropped (larger than
    // a JPEG segment holds)" does not contain them and is filtered out.
    std::vector<std::string> kept;
    for (const std::string& note : notes)
        if (note.find("cannot hold") != std::string::npos)
            kept.push_back(note);
    return kept;
}

// 1 when an encoder said it left this kind out although its format holds it (the Windows
// build's encoders under Wine refuse some).
int EncoderDropped(const std::vector<std::string>& notes, const std::string& name) {
    // The 8 is the length of " dropped". The note must begin with the name and go straight on, so
    // for EXIF a note starting "EXIF dropped" matches, while "EXIF thumbnail dropped" and a list
    // such as "ICC profile and EXIF dropped" do not. A note shorter than that prefix compares
    // unequal.
    for (const std::string& note : notes)
        if (note.compare(0, name.size() + 8, name + " dropped") == 0 &&
            note.find("cannot hold") == std::string::npos)
            return 1;
    return 0;
}

// "A", "A and B", "A, B and C".
std::string NamesInProse(const std::vector<std::string>& names) {
    std::string text;
    // The separator is chosen before each name. The first name is tested first, so a single name,
    // which is also the last, gets no "and". Three names take nothing, a comma and "and" in turn.
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Each line gets its own newline, so no notes give an empty string and two notes cannot pass for
// one long one. The expected texts in the tests therefore end in a newline as well.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
} // namespace

// Saves the image in a source format, decodes it, saves the result in a target format and decodes
// again. Each kind of metadata must then be equal to what went in, or be absent for a reason that
// follows from what the two codecs hold or said in their notes.
TEST(CodecMetadataTest, MetadataTravelsByteForByteThroughEveryPairOfFormats) {
    std::vector<const ImageCodec*> codecs = CodecsHoldingMetadata();
    if (codecs.empty())
        GTEST_SKIP() << "this build's codecs carry no metadata";
    // The fixed seed gives the same pixels and profiles on each run, so a failure can be repeated.
    std::mt19937 random(11);
    HostImage image = MakeRandomHostImage(9, 7, 3, random);
    // A small profile and XMP packet, and ones larger than a JPEG segment, which JPEG splits.
    for (size_t profileSize : {size_t(3000), size_t(150001)}) {
        // One flag moves three things at once: 3000 gives a small XMP and one byte order of the
        // EXIF, 150001 gives 140000 bytes of XMP padding and the other. Both byte orders are
        // covered without a further loop.
        int big = profileSize > 3000;
        ImageMetadata metadata = MakeMetadata(profileSize, big ? 140000 : 0, random, big);
        for (const ImageCodec* source : codecs) {
            // The first file is made once per source and serves all targets, so its notes are kept
            // apart from those of the second save.
            std::vector<std::string> sourceNotes;
            DecodedImage first = RoundTrip(image, metadata, source->format, &sourceNotes);
            for (const ImageCodec* target : codecs) {
                std::string pair = std::string(ImageFormatName(source->format)) + " to " +
                                   ImageFormatName(target->format) + ", profile of " +
                                   std::to_string(profileSize);
                std::vector<std::string> targetNotes;
                // The second save starts from what the first decode returned, not from the
                // original metadata. A blob lost in the source file cannot reappear here.
                DecodedImage second =
                    RoundTrip(first.image, first.metadata, target->format, &targetNotes);
                // The notes of both saves are joined because a refusal by either encoder explains
                // a missing blob at the end.
                std::vector<std::string> notes = sourceNotes;
                notes.insert(notes.end(), targetNotes.begin(), targetNotes.end());
                std::vector<std::string> dropped;
                for (int kind = 0; kind < kMetadataKindCount; ++kind) {
                    const std::vector<uint8_t>& got = second.metadata.blobs[kind];
                    const char* name = MetadataKindName(MetadataKind(kind));
                    int refused = EncoderDropped(notes, name);
                    // A TIFF holds the EXIF as entries and not as one block, so the layout and the
                    // eight bytes appended by MakeMetadata need not survive. With a TIFF on either
                    // side the entries are compared instead of the bytes.
                    int entryForEntry =
                        kind == kMetadataExif &&
                        (source->format == kImageFormatTiff || target->format == kImageFormatTiff);
                    // This branch must come before the next one, whose condition is also true for
                    // such a pair and which would demand equal bytes.
                    if (Holds(source, kind) && Holds(target, kind) && !refused && entryForEntry)
                        ExpectExifBlockHolds(got, CarriedExif(big), pair);
                    else if (Holds(source, kind) && Holds(target, kind) && !refused)
                        EXPECT_EQ(got, metadata.blobs[kind]) << pair << ": " << name;
                    else
                        EXPECT_TRUE(got.empty()) << pair << ": " << name;
                    // A kind the source never held is not there to be dropped, so the target's
                    // note must not name it.
                    if (Holds(source, kind) && !Holds(target, kind))
                        dropped.push_back(name);
                }
                // The expected note follows from the two masks. Two kinds lost give "EXIF and XMP
                // dropped" with "cannot hold them", one kind gives "it", and none lost means no
                // note at all.
                std::string expected = dropped.empty()
                                           ? ""
                                           : NamesInProse(dropped) + " dropped (" +
                                                 ImageFormatName(target->format) + " cannot hold " +
                                                 (dropped.size() == 1 ? "it" : "them") + ")\n";
                EXPECT_EQ(Joined(NotesOfFormat(targetNotes)), expected) << pair;
                // The encoders write everything their formats hold.
                EXPECT_EQ(NotesOfFormat(notes).size(), notes.size()) << pair << Joined(notes);
            }
        }
    }
}

// The notes are compared without a filter, so the one note must name all three kinds in this order
// and no second note may follow.
TEST(CodecMetadataTest, FormatsWithoutMetadataNameWhatTheyDrop) {
    std::mt19937 random(12);
    HostImage image = MakeRandomHostImage(5, 4, 3, random);
    ImageMetadata metadata = MakeMetadata(500, 0, random);
    for (ImageFormat format : {kImageFormatBmp, kImageFormatTga}) {
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        ASSERT_TRUE(
            IsDone(SaveImage(image, metadata, format, kDefaultEncoderSettings, &file, &notes)));
        EXPECT_EQ(Joined(notes), std::string("ICC profile, EXIF and XMP dropped (") +
                                     ImageFormatName(format) + " cannot hold them)\n");
    }
}

// Checks the two ways JPEG treats metadata beyond one segment: EXIF is left out with a note, XMP
// is split and joined again. A second round then takes the longest EXIF that still fits.
TEST(CodecMetadataTest, JpegSegmentsHoldLimitedMetadata) {
    const ImageCodec* jpeg = CodecForFormat(kImageFormatJpeg);
    if (jpeg == nullptr || !Holds(jpeg, kMetadataXmp))
        GTEST_SKIP() << "this build's JPEG codec carries no metadata";
    std::mt19937 random(13);
    HostImage image = MakeRandomHostImage(6, 5, 3, random);
    // 65 533 bytes per segment: its "Exif\0\0" and the data. XMP that does not fit goes into
    // extended XMP segments and comes back whole.
    ImageMetadata metadata = MakeMetadata(1000, 70000, random);
    // One byte too many: 6 for the identifier and 65528 of data make 65534. The 65527 used further
    // down make 65533, which fills the segment exactly.
    metadata.blobs[kMetadataExif].resize(65528, 0x20);
    std::vector<std::string> notes;
    DecodedImage decoded = RoundTrip(image, metadata, kImageFormatJpeg, &notes);
    EXPECT_EQ(Joined(notes), "EXIF dropped (larger than a JPEG segment holds)\n");
    EXPECT_TRUE(decoded.metadata.blobs[kMetadataExif].empty());
    EXPECT_EQ(decoded.metadata.blobs[kMetadataXmp], metadata.blobs[kMetadataXmp]);
    // Joining the split XMP is ordinary reading, so the decoder must not report it as damage.
    EXPECT_TRUE(decoded.notes.empty()) << Joined(decoded.notes);
    EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile], metadata.blobs[kMetadataIccProfile]);
    // The largest that fits comes through whole.
    metadata.blobs[kMetadataExif].resize(65527);
    // The small XMP keeps the second round about the EXIF limit alone. The profile stays the one
    // from the first round, since the check on EXIF does not depend on it.
    metadata.blobs[kMetadataXmp] = MakeMetadata(100, 0, random).blobs[kMetadataXmp];
    notes.clear();
    decoded = RoundTrip(image, metadata, kImageFormatJpeg, &notes);
    EXPECT_TRUE(notes.empty()) << Joined(notes);
    EXPECT_EQ(decoded.metadata.blobs[kMetadataExif], metadata.blobs[kMetadataExif]);
}

namespace {
// The empty body adds nothing to RunFolderTest; the separate name puts these tests in a suite of
// their own.
class OrientedRunTest : public RunFolderTest {};

// The picture a viewer shows for stored pixels and orientation o, by the host's own position
// rule (checked against whole-image steps in ImageOrientationTest).
HostImage Upright(const HostImage& stored, int32_t orientation) {
    // The turn works in place, so it is done on a copy and the caller's stored pixels stay as they
    // were.
    HostImage upright = stored;
    EXPECT_EQ(TurnImageUpright(&upright, orientation), 1);
    return upright;
}
} // namespace

// Runs the host's apply command on files of all eight orientations, once with the default turn and
// once with --no-auto-orient. The output must equal the filter's result on the turned picture or
// on the stored one.
TEST_F(OrientedRunTest, ThePluginFiltersThePictureAsItIsShown) {
    std::mt19937 random(14);
    // The sides differ, so an orientation that swaps them (5 to 8) turns 13 x 7 into 7 x 13 and a
    // missed turn shows in the width.
    HostImage drawn = MakeRandomHostImage(13, 7, 3, random);
    for (ImageFormat format : {kImageFormatPng, kImageFormatJpeg}) {
        const ImageCodec* codec = CodecForFormat(format);
        if (codec == nullptr || !Holds(codec, kMetadataExif)) {
            // A skip would end the whole test, so a format without EXIF is reported and passed
            // over while the other one still runs.
            std::printf("this build's %s codec carries no EXIF\n", ImageFormatName(format));
            continue;
        }
        std::string input = Path(format == kImageFormatPng ? "photo.png" : "photo.jpg");
        for (int32_t orientation = 1; orientation <= 8; ++orientation) {
            ImageMetadata metadata{};
            // The field and the EXIF blob are given the same orientation, so the file cannot
            // contradict itself whichever of them a codec writes.
            metadata.orientation = orientation;
            metadata.blobs[kMetadataExif] = MakeOrientationExif(orientation);
            std::vector<uint8_t> file;
            std::vector<std::string> notes;
            ASSERT_TRUE(
                IsDone(SaveImage(drawn, metadata, format, kDefaultEncoderSettings, &file, &notes)));
            WriteFileBytesAt(input, file);
            // The pixels as stored are what the build's decoder makes of them (JPEG is lossy).
            DecodedImage stored{};
            ASSERT_TRUE(IsDone(DecodeImage(file, &stored)));
            // If the orientation had been lost in saving, the turned and the kept run would be
            // tested against the wrong picture. The test stops here instead.
            ASSERT_EQ(stored.metadata.orientation, orientation) << ImageFormatName(format);
            for (int keep = 0; keep <= 1; ++keep) {
                std::vector<std::string> arguments = {
                    "apply", input, "-o", Path("out.png"), "--settings-dir", settings};
                if (keep)
                    arguments.push_back("--no-auto-orient");
                HostRun run = RunHost(arguments);
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
                // The filter's input is built here from the decoded pixels, so the comparison
                // covers the turn and the order of the two steps: turn first, filter second.
                HostImage picture = keep ? stored.image : Upright(stored.image, orientation);
                HostImage expected = ExpectedFilterResult(picture, kDefaultSettings);
                std::vector<uint8_t> written = ReadFileBytesAt(Path("out.png"));
                DecodedImage result{};
                ASSERT_TRUE(IsDone(DecodeImage(written, &result)));
                std::string what = std::string(ImageFormatName(format)) + " orientation " +
                                   std::to_string(orientation) + " keep " + std::to_string(keep);
                // The pixel vectors of 13 x 7 and 7 x 13 have the same length, so the width is
                // checked as well.
                EXPECT_EQ(result.image.width, expected.width) << what;
                EXPECT_EQ(result.image.pixels, expected.pixels) << what;
                // A turned picture must say 1 both in the decoded field and in its EXIF; with the
                // old value left in, a viewer would turn it a second time. A kept picture must
                // still carry the stored value.
                EXPECT_EQ(result.metadata.orientation, keep ? orientation : 1) << what;
                EXPECT_EQ(ReadExifOrientation(result.metadata.blobs[kMetadataExif]),
                          keep ? orientation : 1)
                    << what;
            }
        }
    }
}

// 0, which no writer means, is noted as 9 is, in every format that keeps orientation in EXIF.
TEST_F(OrientedRunTest, AnOrientationOutsideTheRangeIsNotedAndTakenAsUpright) {
    std::mt19937 random(15);
    // A picture of 6 x 9 shows a quarter turn by its size: taken as upright it stays 6 x 9, turned
    // it would come out 9 x 6.
    HostImage stored = MakeRandomHostImage(6, 9, 1, random);
    for (ImageFormat format : {kImageFormatPng, kImageFormatJpeg, kImageFormatWebp}) {
        const ImageCodec* codec = CodecForFormat(format);
        if (codec == nullptr || !Holds(codec, kMetadataExif))
            continue;
        for (int32_t orientation : {9, 0}) {
            ImageMetadata metadata{};
            // The field says 1 while the EXIF blob holds 9 or 0, so the odd value reaches the file
            // through the blob.
            metadata.orientation = 1;
            metadata.blobs[kMetadataExif] = MakeOrientationExif(orientation);
            std::vector<uint8_t> file;
            std::vector<std::string> notes;
            ASSERT_TRUE(IsDone(
                SaveImage(stored, metadata, format, kDefaultEncoderSettings, &file, &notes)));
            std::string input = Path(std::string("odd.") + ImageFormatName(format));
            WriteFileBytesAt(input, file);
            HostRun run =
                RunHost({"apply", input, "-o", Path("odd.bmp"), "--settings-dir", settings});
            ASSERT_EQ(run.status, 0) << run.err;
            // Two notes are expected, first the one on the input's orientation, then the one on
            // the output, since BMP has no place for the EXIF blob. Comparing the whole of stderr
            // also fixes their order and rules out a third.
            EXPECT_EQ(run.err, "orbelune: " + input + ": note: orientation " +
                                   std::to_string(orientation) +
                                   " is outside 1 to 8; taken as 1 (as stored)\n"
                                   "orbelune: " +
                                   Path("odd.bmp") + ": note: EXIF dropped (BMP cannot hold it)\n")
                << input << " " << orientation;
            HostImage result = LoadImageFile(Path("odd.bmp"));
            EXPECT_EQ(result.width, 6);
            EXPECT_EQ(result.height, 9);
        }
    }
}

// Follows orientation 6 from a TIFF tag to a JPEG's EXIF and back to the tag, with no turn in
// between. The notes list is not cleared, so the last check speaks for all three saves.
TEST(CodecMetadataTest, AnOrientationKeptAsStoredTravelsBetweenTagAndExif) {
    const ImageCodec* tiff = CodecForFormat(kImageFormatTiff);
    const ImageCodec* jpeg = CodecForFormat(kImageFormatJpeg);
    if (tiff == nullptr || !tiff->holdsOrientation || jpeg == nullptr ||
        !Holds(jpeg, kMetadataExif))
        GTEST_SKIP() << "this build's TIFF or JPEG codec carries no orientation";
    std::mt19937 random(16);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    // No blob is set, so the orientation field is all there is to carry.
    ImageMetadata metadata{};
    metadata.orientation = 6;
    std::vector<std::string> notes;
    // TIFF keeps it as its own tag; JPEG, which has none, gets an EXIF blob holding just that.
    DecodedImage fromTiff = RoundTrip(image, metadata, kImageFormatTiff, &notes);
    EXPECT_EQ(fromTiff.metadata.orientation, 6);
    EXPECT_TRUE(fromTiff.metadata.blobs[kMetadataExif].empty());
    DecodedImage fromJpeg = RoundTrip(fromTiff.image, fromTiff.metadata, kImageFormatJpeg, &notes);
    EXPECT_EQ(fromJpeg.metadata.orientation, 6);
    EXPECT_EQ(fromJpeg.metadata.blobs[kMetadataExif], MakeOrientationExif(6));
    // And back: the orientation goes into TIFF as its tag, and so does an EXIF blob that holds
    // nothing but the orientation where TIFF holds EXIF at all.
    DecodedImage back = RoundTrip(fromJpeg.image, fromJpeg.metadata, kImageFormatTiff, &notes);
    EXPECT_EQ(back.metadata.orientation, 6);
    EXPECT_TRUE(back.metadata.blobs[kMetadataExif].empty());
    // The first save has no EXIF blob to lose. The third has the one made for the JPEG, and a TIFF
    // codec that holds no EXIF must say that it dropped it.
    EXPECT_EQ(Joined(notes),
              Holds(tiff, kMetadataExif) ? "" : "EXIF dropped (TIFF cannot hold it)\n");
}

// Takes a camera's EXIF through JPEG, TIFF, JPEG and TIFF again. The block must pass unchanged
// through the first JPEG, lose known parts in the first TIFF with a note for each, and lose
// nothing after that.
TEST(CodecMetadataTest, ExifTravelsThroughTiffEntryForEntry) {
    const ImageCodec* tiff = CodecForFormat(kImageFormatTiff);
    const ImageCodec* jpeg = CodecForFormat(kImageFormatJpeg);
    if (tiff == nullptr || !Holds(tiff, kMetadataExif) || jpeg == nullptr ||
        !Holds(jpeg, kMetadataExif))
        GTEST_SKIP() << "this build's TIFF or JPEG codec carries no EXIF";
    std::mt19937 random(17);
    HostImage image = MakeRandomHostImage(6, 4, 3, random);
    const std::string thumbnail =
        "EXIF thumbnail dropped (a TIFF file holds EXIF's entries, not its second image)\n";
    const std::string dropped =
        "EXIF MakerNote dropped (its offsets hold only inside the EXIF block it came in)\n"
        "EXIF entries 256 dropped (they describe what the TIFF file describes itself)\n";
    struct Case {
        int bigEndian;
        int32_t stored;  // the camera's orientation
        int upright;     // turned upright before the TIFF is written, as apply does
        int32_t written; // the orientation the TIFF and the EXIF coming out of it hold
    };
    // The first pair asks for an upright photo that already is one, the second pair is really
    // turned, and the third keeps its orientation. Each pair has one little-endian and one
    // big-endian block.
    const Case cases[] = {{0, 1, 1, 1}, {1, 1, 1, 1}, {0, 6, 1, 1},
                          {1, 8, 1, 1}, {0, 6, 0, 6}, {1, 3, 0, 3}};
    for (const Case& c : cases) {
        std::string what = std::string(c.bigEndian ? "MM" : "II") + ", orientation " +
                           std::to_string(c.stored) + (c.upright ? " turned upright" : " kept");
        ExifFixture camera = MakeCameraExif(c.bigEndian, uint16_t(c.stored));
        ImageMetadata metadata{};
        metadata.orientation = c.stored;
        metadata.blobs[kMetadataExif] = camera.block;
        std::vector<std::string> notes;
        DecodedImage photo = RoundTrip(image, metadata, kImageFormatJpeg, &notes);
        // Whatever is missing later can be laid to the turn or to the TIFF only if the JPEG
        // returned the camera's block whole, so this stops the test.
        ASSERT_EQ(photo.metadata.blobs[kMetadataExif], camera.block) << what;
        ASSERT_EQ(photo.metadata.orientation, c.stored) << what;
        std::string reason;
        if (c.upright)
            ASSERT_TRUE(IsDone(OrientUpright(&photo)));
        // A turned photo's thumbnail went with the turn; otherwise TIFF leaves it out.
        int turned = c.upright && c.stored != 1;
        EXPECT_EQ(Joined(photo.notes),
                  turned ? "EXIF thumbnail dropped (it shows the photo as stored, not upright)\n"
                         : "")
            << what;
        notes.clear();
        DecodedImage fromTiff = RoundTrip(photo.image, photo.metadata, kImageFormatTiff, &notes);
        // The thumbnail is named once in the whole journey: by the turn when there was one,
        // otherwise here by the TIFF save, before the two other lines.
        EXPECT_EQ(Joined(notes), (turned ? "" : thumbnail) + dropped) << what;
        EXPECT_TRUE(fromTiff.notes.empty()) << what << Joined(fromTiff.notes);
        EXPECT_EQ(fromTiff.metadata.orientation, c.written) << what;
        // The expected entries are built afresh from the orientation the file should hold, not
        // taken from the output, so a TIFF with the old orientation in its EXIF fails.
        ExifFixture expected = MakeCameraExif(c.bigEndian, uint16_t(c.written));
        ExifDirectories carried = CarriedThroughTiff(expected.directories);
        ExpectExifBlockHolds(fromTiff.metadata.blobs[kMetadataExif], carried, what + " in TIFF");
        // Out to JPEG again: the same entries, and nothing more to drop.
        notes.clear();
        DecodedImage back = RoundTrip(fromTiff.image, fromTiff.metadata, kImageFormatJpeg, &notes);
        EXPECT_TRUE(notes.empty()) << what << Joined(notes);
        EXPECT_EQ(back.metadata.orientation, c.written) << what;
        ExpectExifBlockHolds(back.metadata.blobs[kMetadataExif], carried, what + " back in JPEG");
        // And TIFF to TIFF gives the same file.
        std::vector<uint8_t> once, twice;
        // A first save of decoded metadata and a second save after one more decode must agree in
        // every byte, which shows that reading and writing a TIFF has settled and drops nothing
        // more.
        notes.clear();
        ASSERT_TRUE(IsDone(SaveImage(fromTiff.image, fromTiff.metadata, kImageFormatTiff,
                                     kDefaultEncoderSettings, &once, &notes)));
        DecodedImage again{};
        ASSERT_TRUE(IsDone(DecodeImage(once, &again)));
        ASSERT_TRUE(IsDone(SaveImage(again.image, again.metadata, kImageFormatTiff,
                                     kDefaultEncoderSettings, &twice, &notes)));
        EXPECT_EQ(once, twice) << what;
        EXPECT_TRUE(notes.empty()) << what << Joined(notes);
    }
}

// Each file has sound pixels and one or two damaged pieces of metadata. Decoding must succeed,
// name the damaged pieces in the notes and return no blob at all.
TEST(CodecMetadataTest, DamagedMetadataIsDroppedWithANoteAndTheImageStillDecodes) {
    std::mt19937 random(17);
    HostImage image = MakeRandomHostImage(8, 8, 3, random);
    // Orientation 6 is chosen so that the check for orientation 1 at the end shows that the
    // damaged EXIF was not used.
    std::vector<uint8_t> exif = MakeOrientationExif(6);
    std::vector<uint8_t> badExif = EncodeRawPng(Ihdr(1, 1, 8, 0), {{"eXIf", exif}}, {0, 9});
    // 33 is the 8-byte PNG signature and the 25 bytes of the IHDR chunk; 8 more pass this chunk's
    // length and type. Flipping all bits of one checksum byte makes sure that it no longer
    // matches.
    badExif[33 + 8 + exif.size()] ^= 0xFF; // the chunk's checksum, after IHDR and its own header
    std::vector<uint8_t> profile = {'I', 'C', 'C', 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0x12, 0x34};
    std::vector<uint8_t> badProfile =
        EncodeRawPng(Ihdr(1, 1, 8, 0), {{"iCCP", profile}, {"eXIf", {'n', 'o', 't'}}}, {0, 9});
    // XMP whose iTXt checksum is wrong.
    std::vector<uint8_t> xmpText = TextBytes(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) +
                                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    // The length 22 given above counts the 17 letters of the keyword and the five zero bytes after
    // it; without it the string would end at the first zero.
    std::vector<uint8_t> badXmp = EncodeRawPng(Ihdr(1, 1, 8, 0), {{"iTXt", xmpText}}, {0, 9});
    badXmp[33 + 8 + xmpText.size()] ^= 0xFF;
    // TIFF files whose profile or XMP lies past their end.
    std::vector<uint8_t> far = {0xF0, 0xFF, 0xFF, 0x0F};
    HostImage pixel = MakeRandomHostImage(1, 1, 3, random);
    // 4000 bytes do not fit into the four-byte value field of a TIFF entry, so the field is read
    // as an offset. In either byte order these four bytes are over 268 million, far past the end
    // of a one-pixel file.
    std::vector<uint8_t> farProfile = EncodePlainTiff(pixel, 0, {{34675, 7, 4000, far}});
    std::vector<uint8_t> farXmp = EncodePlainTiff(pixel, 1, {{700, 1, 4000, far}});
    // A JPEG whose profile is in chunks 1 and 3 of three.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(IsDone(EncodeImage(image, kImageFormatJpeg, 90, &jpeg)));
    // Each segment is inserted right after the two-byte start marker, so the last one inserted
    // comes first. Going from 3 to 1 leaves chunk 1 before chunk 3, with the gap at 2 as the
    // fault. The segment length 116 is 2 for itself, 12 for the identifier, 2 for the numbers and
    // 100 of data.
    for (int number : {3, 1}) {
        std::vector<uint8_t> segment = {0xFF,
                                        0xE2,
                                        0,
                                        116,
                                        'I',
                                        'C',
                                        'C',
                                        '_',
                                        'P',
                                        'R',
                                        'O',
                                        'F',
                                        'I',
                                        'L',
                                        'E',
                                        0,
                                        uint8_t(number),
                                        3};
        segment.insert(segment.end(), 100, uint8_t(number));
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    }
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
    } cases[] = {
        {"PNG EXIF checksum", badExif, {"damaged EXIF dropped"}},
        {"PNG profile and EXIF",
         badProfile,
         {"damaged ICC profile dropped", "damaged EXIF dropped"}},
        {"JPEG profile chunks", jpeg, {"damaged ICC profile dropped (its APP2 chunks do not fit)"}},
        {"PNG XMP checksum", badXmp, {"damaged XMP dropped"}},
        {"TIFF profile past the end", farProfile, {"damaged ICC profile dropped"}},
        {"TIFF XMP past the end", farXmp, {"damaged XMP dropped"}},
    };
    for (const auto& c : cases) {
        DecodedImage decoded{};
        ASSERT_TRUE(IsDone(DecodeImage(c.file, &decoded))) << c.what;
        // The lists are compared whole, so the order counts: with both damaged, the profile is
        // named before the EXIF.
        EXPECT_EQ(decoded.notes, c.notes) << c.what;
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_TRUE(decoded.metadata.blobs[kind].empty()) << c.what;
        EXPECT_EQ(decoded.metadata.orientation, 1) << c.what;
    }
}

// Reads the orientation from the header alone, for the codecs that say they hold one. The metadata
// has no blobs, so each codec has to store the field in its own way.
TEST(CodecMetadataTest, HeadersTellTheStoredOrientation) {
    std::mt19937 random(18);
    HostImage image = MakeRandomHostImage(6, 4, 3, random);
    for (size_t i = 0; i < g_imageCodecCount; ++i) {
        const ImageCodec* codec = g_imageCodecs[i];
        if (!codec->holdsOrientation)
            continue;
        for (int32_t orientation : {1, 6, 8}) {
            ImageMetadata metadata{};
            metadata.orientation = orientation;
            std::vector<uint8_t> file;
            std::vector<std::string> notes;
            ASSERT_TRUE(IsDone(
                SaveImage(image, metadata, codec->format, kDefaultEncoderSettings, &file, &notes)));
            ImageHeader header{};
            ASSERT_TRUE(IsDone(ReadImageHeader(file, &header)));
            // The plug-in's size limits are checked on the picture as it will be turned.
            EXPECT_EQ(header.orientation, orientation) << ImageFormatName(codec->format);
        }
    }
}
