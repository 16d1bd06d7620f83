// Image files through the build's codecs: finding the codec, checking the header before the
// pixels, and telling which metadata an output format cannot hold.
#include "codecs/ImageFile.h"

#include "codecs/HeaderLimits.h"
#include "codecs/ImageCodec.h"
#include "metadata/ExifOrientation.h"

#include <cctype>
#include <cstring>

namespace {
// The format comes from the text after the last dot, lower-cased, and from no byte of the file.
// "scans/photo.JPG" gives "jpg" and so JPEG. A name without a dot, or ending in one, gives none.
ImageFormat FormatForExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t separator = path.find_last_of("/\\");
    // A dot before the last slash or backslash belongs to a directory: in "out.d/image" the dot is
    // at 3 and the separator at 5, so the file has no extension. Without this test the extension
    // would be read as "d/image".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return kImageFormatNone;
    std::string extension = path.substr(dot + 1);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes above 127, hence the cast to unsigned char first.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        return kImageFormatPng;
    if (extension == "jpg" || extension == "jpeg")
        return kImageFormatJpeg;
    if (extension == "bmp")
        return kImageFormatBmp;
    if (extension == "tga")
        return kImageFormatTga;
    if (extension == "tif" || extension == "tiff")
        return kImageFormatTiff;
    if (extension == "webp")
        return kImageFormatWebp;
    return kImageFormatNone;
}
} // namespace

ImageFormat ImageFormatForName(const std::string& path) {
    ImageFormat format = FormatForExtension(path);
    // A known extension is not enough: a format without a codec in g_imageCodecs becomes none as
    // well. A codec that only reads still passes here; SaverFor is where a missing save is caught.
    return CodecForFormat(format) != nullptr ? format : kImageFormatNone;
}

// Adding 32767, just under half the divisor, turns the truncating division into rounding. Sample
// 128 gives (32640 + 32767) / 65535 = 0 and sample 129 gives (32895 + 32767) / 65535 = 1. The
// largest sample makes 16744192 before the division, which fits 32 bits, and gives 255.
uint8_t ReduceSampleTo8Bits(uint16_t sample) {
    // 65535 = 255 x 257: the exact value is sample / 257, rounded to nearest here.
    return static_cast<uint8_t>((uint32_t{sample} * 255 + 32767) / 65535);
}

// The first entry with the format wins, so the table's order decides if two codecs share one. Null
// means the build has no codec for it, which callers must test for before they use the result.
const ImageCodec* CodecForFormat(ImageFormat format) {
    for (size_t i = 0; i < g_imageCodecCount; ++i)
        if (g_imageCodecs[i]->format == format)
            return g_imageCodecs[i];
    return nullptr;
}

// The first codec whose isA accepts the bytes wins, so table order matters. When none does, the
// answer is the TGA codec as a guess, not a match: a caller that needs certainty must ask isA
// again or have the header read. Null comes back only when the build has no TGA codec either.
const ImageCodec* CodecForBytes(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < g_imageCodecCount; ++i)
        if (g_imageCodecs[i]->isA(bytes, size))
            return g_imageCodecs[i];
    return CodecForFormat(kImageFormatTga);
}

namespace {
// The extensions that ask for a format, as the help names them.
const char* ExtensionsOf(ImageFormat format) {
    switch (format) {
    case kImageFormatPng:
        return ".png";
    case kImageFormatJpeg:
        return ".jpg, .jpeg";
    case kImageFormatBmp:
        return ".bmp";
    case kImageFormatTga:
        return ".tga";
    case kImageFormatTiff:
        return ".tif, .tiff";
    case kImageFormatWebp:
        return ".webp";
    default:
        return "";
    }
}
} // namespace

namespace {
// The formats the build writes as well as reads, in its codecs' order: the ones it names.
std::vector<ImageFormat> NamedFormats() {
    std::vector<ImageFormat> formats;
    for (size_t i = 0; i < g_imageCodecCount; ++i)
        if (g_imageCodecs[i]->save != nullptr)
            formats.push_back(g_imageCodecs[i]->format);
    return formats;
}
} // namespace

std::string ImageFormatsText() {
    std::vector<ImageFormat> formats = NamedFormats();
    std::string text;
    for (size_t i = 0; i < formats.size(); ++i) {
        // The separator goes before each name but the first, and the last one gets " or ": with
        // two formats, i = 1 meets i + 1 == 2 and gives "A or B". A single format gets no
        // separator.
        if (i > 0)
            text += i + 1 == formats.size() ? " or " : ", ";
        text += ImageFormatName(formats[i]);
    }
    return text;
}

namespace {
// "A", "A and B", "A, B and C".
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}
} // namespace

std::string WritableExtensionsText() {
    std::string text;
    for (ImageFormat format : NamedFormats()) {
        if (!text.empty())
            text += ", ";
        text += ExtensionsOf(format);
    }
    // One format may bring several extensions, so the last separator is not known while the loop
    // runs. It is found afterwards and its two characters are replaced: ".png, .jpg, .jpeg"
    // becomes ".png, .jpg or .jpeg". A text without a separator is returned as it is.
    size_t last = text.rfind(", ");
    return last == std::string::npos ? text : text.replace(last, 2, " or ");
}

namespace {
std::string PixelCount(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// BMP and TGA pixels (or their least run-length data) must fit the file.
HostStatus CheckHeaderFitsFile(const uint8_t* bytes, size_t size, ImageFormat format) {
    // The zeros are the answer for formats other than BMP and TGA: nothing fills the facts in, a
    // least size of 0 fits any file, and the check passes.
    ImageHeaderFacts facts = {0, 0, 0, ""};
    if (format == kImageFormatBmp)
        ReadBmpHeaderFacts(bytes, size, &facts);
    else if (format == kImageFormatTga)
        ReadTgaHeaderFacts(bytes, size, &facts);
    if (static_cast<uint64_t>(facts.leastFileBytes) <= size)
        return DoneStatus();
    return FailedStatus(std::string("truncated ") + ImageFormatName(format) + " image (" +
                        PixelCount(facts.width, facts.height) + " need at least " +
                        std::to_string(facts.leastFileBytes) + " bytes; the file has " +
                        std::to_string(size) + ")");
}

// Made only when it is the answer: the text lists the build's formats.
HostStatus NotAnImageStatus() {
    return FailedStatus("not a " + ImageFormatsText() + " image");
}
} // namespace

HostStatus CheckSamplesFitMemoryLimit(const ImageHeader& header, uint64_t memoryLimit) {
    // The count follows the depth the header declares, not the depth the caller will get: a 16-bit
    // file is charged two bytes a sample even when DecodeImageWithin is to give 8-bit samples.
    int64_t sampleBytes = header.bitsPerSample > 8 ? 2 : 1;
    int64_t decodedBytes =
        DecodedByteCount(header.width, header.height, header.channels, sampleBytes);
    // The cast makes the comparison unsigned. A negative count would become a number near 2^64 and
    // exceed any ordinary limit instead of slipping under it.
    if (static_cast<uint64_t>(decodedBytes) <= memoryLimit)
        return DoneStatus();
    return FailedStatus(PixelCount(header.width, header.height) + " decode to " +
                        std::to_string(decodedBytes) + " bytes, more than the memory limit of " +
                        std::to_string(memoryLimit) + " bytes (--max-memory)");
}

HostStatus ReadImageHeader(const std::vector<uint8_t>& file, ImageHeader* header) {
    return ReadImageHeader(file.data(), file.size(), header);
}

// The codec reads the header first and the file's size is checked against it after that, so
// `header` may already be filled in when the status is a failure. Callers should use it only when
// the status is done.
HostStatus ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    const ImageCodec* codec = CodecForBytes(bytes, size);
    if (codec == nullptr)
        return NotAnImageStatus();
    HostStatus read = codec->readHeader(bytes, size, header);
    if (StatusIsDone(read))
        return CheckHeaderFitsFile(bytes, size, codec->format);
    // Only a codec that recognised the signature may say why a file is damaged; for the
    // format without one, a header it cannot read means the file is none of ours. Running out
    // of memory is said as it is.
    return read.kind == kStatusOutOfMemory || codec->isA(bytes, size) ? read : NotAnImageStatus();
}

int FormatStoresGreyAsColour(ImageFormat format) {
    // WebP has no grey form; BMP's grey needs a palette, which not every reader takes.
    return format == kImageFormatWebp || format == kImageFormatBmp;
}

std::string GreyAsColourFormatsText() {
    std::vector<std::string> names;
    for (size_t i = 0; i < g_imageCodecCount; ++i)
        if (FormatStoresGreyAsColour(g_imageCodecs[i]->format))
            names.push_back(ImageFormatName(g_imageCodecs[i]->format));
    return JoinNames(names);
}

int IsImageFileStart(const std::vector<uint8_t>& start) {
    const ImageCodec* codec = CodecForBytes(start.data(), start.size());
    if (codec == nullptr)
        return 0;
    // A signature settles it without reading the header, which may run past the few bytes given
    // here.
    if (codec->isA(start.data(), start.size()))
        return 1;
    ImageHeader header;
    // The codec's own readHeader is called rather than ReadImageHeader, because that would also
    // compare the declared pixels with the size. These bytes are only the file's start, so a good
    // BMP or TGA would be called truncated.
    return StatusIsDone(codec->readHeader(start.data(), start.size(), &header));
}

namespace {
// What a decoder fills in, in the state it starts from.
void StartDecodedImage(ImageFormat format, DecodedImage* decoded) {
    decoded->format = format;
    decoded->reducedFromSixteenBits = 0;
    // Clearing the blobs, comments and notes keeps a DecodedImage that is used again from carrying
    // the previous file's metadata over. `memoryLimit` and the image itself are left as they are.
    for (std::vector<uint8_t>& blob : decoded->metadata.blobs)
        blob.clear();
    decoded->metadata.orientation = 1;
    decoded->metadata.resolution = ImageResolution{};
    decoded->metadata.comments.clear();
    decoded->notes.clear();
}
} // namespace

HostStatus DecodeImage(const std::vector<uint8_t>& file, DecodedImage* decoded) {
    return DecodeImageWithin(file, kDefaultMemoryLimit, decoded);
}

namespace {
// The order protects memory: the header is read and its declared size held against the limit
// before the codec's load, which makes the pixels, is called. A failure in either check returns
// with `decoded` untouched.
HostStatus DecodeImageAtDepth(const uint8_t* bytes, size_t size, uint64_t memoryLimit,
                              int keepSixteenBits, DecodedImage* decoded) {
    ImageHeader header;
    HostStatus loaded = ReadImageHeader(bytes, size, &header);
    if (StatusIsDone(loaded))
        loaded = CheckSamplesFitMemoryLimit(header, memoryLimit);
    if (!StatusIsDone(loaded))
        return loaded;
    // No null check is needed: ReadImageHeader looked up the same bytes and is done only when it
    // found a codec.
    const ImageCodec* codec = CodecForBytes(bytes, size);
    StartDecodedImage(codec->format, decoded);
    // This must be set before load runs, because a codec may bound its own buffers by it: the JPEG
    // decoder gets this limit less the bytes of the finished image, and takes 0 to mean the
    // default limit.
    decoded->memoryLimit = memoryLimit;
    // Asking for 16 bits is a wish, not a demand: a codec without loadKeepingDepth uses its plain
    // load, so callers must look at the image's sampleBytes to learn what they got.
    auto* load = keepSixteenBits && codec->loadKeepingDepth != nullptr ? codec->loadKeepingDepth
                                                                       : codec->load;
    loaded = load(bytes, size, decoded);
    if (StatusIsDone(loaded))
        decoded->format = codec->format;
    return loaded;
}
} // namespace

HostStatus DecodeImageWithin(const std::vector<uint8_t>& file, uint64_t memoryLimit,
                             DecodedImage* decoded) {
    return DecodeImageAtDepth(file.data(), file.size(), memoryLimit, 0, decoded);
}

HostStatus DecodeImageWithin(const uint8_t* bytes, size_t size, uint64_t memoryLimit,
                             DecodedImage* decoded) {
    return DecodeImageAtDepth(bytes, size, memoryLimit, 0, decoded);
}

HostStatus DecodeImageKeepingDepth(const std::vector<uint8_t>& file, uint64_t memoryLimit,
                                   DecodedImage* decoded) {
    return DecodeImageAtDepth(file.data(), file.size(), memoryLimit, 1, decoded);
}

HostStatus DecodeImageKeepingDepth(const uint8_t* bytes, size_t size, uint64_t memoryLimit,
                                   DecodedImage* decoded) {
    return DecodeImageAtDepth(bytes, size, memoryLimit, 1, decoded);
}

int FormatKeepsSixteenBits(ImageFormat format) {
    const ImageCodec* codec = CodecForFormat(format);
    // The one pointer stands for both directions: decoding uses it to keep the depth, and
    // SaveImage takes its absence to mean that the format needs 8-bit samples.
    return codec != nullptr && codec->loadKeepingDepth != nullptr;
}

void ReduceImageTo8Bits(HostImage* image) {
    if (image->sampleBytes != 2)
        return;
    // The rows are treated as one run of two-byte samples in the machine's byte order, without
    // padding between them.
    size_t count = image->pixels.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        uint16_t sample;
        // Working forwards in place is sound because sample i is read from bytes 2i and 2i + 1
        // before byte i is written, and i never passes 2i: sample 3 is read from bytes 6 and 7 and
        // written to byte 3. Going backwards would overwrite samples not yet read. memcpy avoids
        // any demand on alignment.
        std::memcpy(&sample, image->pixels.data() + 2 * i, 2);
        image->pixels[i] = ReduceSampleTo8Bits(sample);
    }
    image->pixels.resize(count);
    // resize alone would keep the old capacity, twice what is now needed; this asks for the spare
    // half back.
    image->pixels.shrink_to_fit();
    image->sampleBytes = 1;
}

int FormatDropsAlpha(ImageFormat format, int32_t channels) {
    // Two channels are grey with alpha and four are RGB with alpha; one and three have no alpha to
    // lose.
    return format == kImageFormatJpeg && (channels == 2 || channels == 4);
}

std::string DescribeDroppedMetadata(ImageFormat format, const ImageMetadata& metadata) {
    const ImageCodec* codec = CodecForFormat(format);
    // Bit `kind` of the mask says that the format keeps that metadata kind, so kind 2 is tested
    // with the value 4. A format without a codec holds nothing, and everything present is then
    // listed as dropped.
    uint32_t holds = codec != nullptr ? codec->holds : 0;
    std::vector<std::string> dropped;
    for (int kind = 0; kind < kMetadataKindCount; ++kind)
        if (!metadata.blobs[kind].empty() && (holds & (1u << kind)) == 0)
            dropped.push_back(MetadataKindName(MetadataKind(kind)));
    // Orientation 1 is the upright default, so leaving it out loses nothing and earns no note.
    if (metadata.orientation != 1 && (codec == nullptr || !codec->holdsOrientation))
        dropped.push_back("the orientation tag");
    if (dropped.empty())
        return "";
    return JoinNames(dropped) + " dropped (" + ImageFormatName(format) + " cannot hold " +
           (dropped.size() == 1 ? "it" : "them") + ")";
}

namespace {
// 1 when a colour profile's header names grey as the colour space it describes.
int IsGreyProfile(const std::vector<uint8_t>& profile) {
    // The colour space field takes bytes 16 to 19 of an ICC header, so 20 bytes are needed to read
    // it. The size test comes first to keep memcmp inside the blob; an empty or shorter profile
    // counts as not grey.
    return profile.size() >= 20 && std::memcmp(profile.data() + 16, "GRAY", 4) == 0;
}

// A grey profile beside the RGB pixels a file will hold is an invalid pairing: dropped, named.
int DropsGreyProfile(ImageFormat format, int32_t channels, const ImageMetadata& metadata) {
    // Three or four channels are colour already; one or two become colour only in the formats that
    // store grey as RGB.
    int storedAsColour = channels >= 3 || FormatStoresGreyAsColour(format);
    return storedAsColour && IsGreyProfile(metadata.blobs[kMetadataIccProfile]);
}

// What the saver gets: only what its format holds (what it does not is named in a note), and for
// a format that keeps the orientation only inside EXIF, an EXIF blob for it when the source had
// the orientation as a tag of its own (TIFF). `held` is left empty when the metadata does as it
// is.
const ImageMetadata& MetadataForSaver(const ImageCodec& codec, ImageFormat format, int32_t channels,
                                      const ImageMetadata& metadata, ImageMetadata* held,
                                      std::vector<std::string>* notes) {
    // The notes are made from the metadata as it came, before anything is cleared, since
    // afterwards nothing would be left to name.
    std::string dropped = DescribeDroppedMetadata(format, metadata);
    if (!dropped.empty())
        notes->push_back(dropped);
    // Comments are a JPEG's own; no other format holds them as they are.
    int dropsComments = !metadata.comments.empty() && format != kImageFormatJpeg;
    if (dropsComments)
        notes->push_back(std::string("JPEG comment dropped (") + ImageFormatName(format) +
                         " cannot hold it as it is)");
    int holdsProfile = (codec.holds & (1u << kMetadataIccProfile)) != 0;
    // A format that holds no profile at all has had its loss named by DescribeDroppedMetadata
    // already, so only the others are tested here. Otherwise one profile would get two notes.
    int greyProfile = holdsProfile && DropsGreyProfile(format, channels, metadata);
    if (greyProfile)
        notes->push_back(std::string("grey ICC profile dropped (it cannot describe the RGB ") +
                         ImageFormatName(format) + " file)");
    int holdsExif = (codec.holds & (1u << kMetadataExif)) != 0;
    // An EXIF blob is made only where there is none. One that came with the source is passed on
    // and never replaced, so its other tags survive.
    int needsExif = metadata.orientation != 1 && holdsExif && metadata.blobs[kMetadataExif].empty();
    int strips = 0;
    for (int kind = 0; kind < kMetadataKindCount; ++kind)
        strips |= !metadata.blobs[kind].empty() && (codec.holds & (1u << kind)) == 0;
    // With nothing to add or remove, the caller's own object is returned and the blobs are not
    // copied. The result therefore refers either to `metadata` or to `held`, and both must live as
    // long as it is used.
    if (!needsExif && !strips && !greyProfile && !dropsComments)
        return metadata;
    *held = metadata;
    if (dropsComments)
        held->comments.clear();
    if (greyProfile)
        held->blobs[kMetadataIccProfile].clear();
    for (int kind = 0; kind < kMetadataKindCount; ++kind)
        if ((codec.holds & (1u << kind)) == 0)
            held->blobs[kind].clear();
    if (needsExif)
        held->blobs[kMetadataExif] = MakeOrientationExif(metadata.orientation);
    return *held;
}

// The format's codec when this build writes the format, else null.
const ImageCodec* SaverFor(ImageFormat format) {
    const ImageCodec* codec = CodecForFormat(format);
    return codec != nullptr && codec->save != nullptr ? codec : nullptr;
}

HostStatus CannotWriteStatus(ImageFormat format) {
    return FailedStatus(std::string("this build cannot write ") + ImageFormatName(format) +
                        " images");
}
} // namespace

namespace {
// The longest side each format's files can hold: WebP's 14-bit sizes, libjpeg's own limit, and
// TGA's 16-bit fields; 0 when the plug-in's own limit comes first.
int64_t LongestSideOf(ImageFormat format) {
    switch (format) {
    case kImageFormatWebp:
        return 16383;
    case kImageFormatJpeg:
        return 65500;
    case kImageFormatTga:
        return 65535;
    default:
        return 0;
    }
}
} // namespace

HostStatus CheckOutputTakesSize(ImageFormat format, int64_t width, int64_t height) {
    int64_t longest = LongestSideOf(format);
    // The limit itself is allowed: a WebP side of 16383 passes and 16384 fails. Either side alone
    // is enough to refuse the image, and a limit of 0 means that no limit is tested here.
    if (longest == 0 || (width <= longest && height <= longest))
        return DoneStatus();
    return FailedStatus(std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large for " + ImageFormatName(format) + " (at most " +
                        std::to_string(longest) + " pixels a side)");
}

HostStatus SaveImage(const HostImage& image, const ImageMetadata& metadata, ImageFormat format,
                     const EncoderSettings& settings, std::vector<uint8_t>* file,
                     std::vector<std::string>* notes) {
    const ImageCodec* codec = SaverFor(format);
    if (codec == nullptr)
        return CannotWriteStatus(format);
    // `held` has to be a local of this function, not of a narrower scope, because `kept` may refer
    // to it until save returns.
    ImageMetadata held;
    const ImageMetadata& kept =
        MetadataForSaver(*codec, format, image.channels, metadata, &held, notes);
    if (image.sampleBytes == 2 && codec->loadKeepingDepth == nullptr) {
        // An 8-bit format gets the nearest 8-bit samples.
        HostImage reduced = image;
        ReduceImageTo8Bits(&reduced);
        notes->push_back("16-bit samples reduced to 8 bits");
        return codec->save(reduced, kept, settings, file, notes);
    }
    return codec->save(image, kept, settings, file, notes);
}

int FormatStreamsRows(ImageFormat format) {
    const ImageCodec* codec = CodecForFormat(format);
    return codec != nullptr && codec->rows != nullptr;
}

HostStatus StartDecodingRows(const std::vector<uint8_t>& file, DecodedImage* decoded,
                             const ImageRowCodec** reader, RowDecoder** decoder) {
    return StartDecodingRows(file.data(), file.size(), decoded, reader, decoder);
}

HostStatus StartDecodingRows(const uint8_t* bytes, size_t size, DecodedImage* decoded,
                             const ImageRowCodec** reader, RowDecoder** decoder) {
    *decoder = nullptr;
    // A file without a codec, or whose codec does not stream, is reported as done with a null
    // decoder. The caller must then decode it whole, which also gives the proper reason if it is
    // no image. `reader` is not set on this path, so the decoder is the pointer to test.
    const ImageCodec* codec = CodecForBytes(bytes, size);
    if (codec == nullptr || codec->rows == nullptr)
        return DoneStatus();
    // This resets the metadata and notes but not `memoryLimit`, so the caller has to set the limit
    // in `decoded` before this call for the decoder to see it.
    StartDecodedImage(codec->format, decoded);
    *reader = codec->rows;
    return codec->rows->startDecoding(bytes, size, decoded, decoder);
}

HostStatus StartSavingRows(const HostImage& shape, const ImageMetadata& metadata,
                           ImageFormat format, const EncoderSettings& settings, EncodedSink sink,
                           ImageMetadata* held, std::vector<std::string>* notes,
                           const ImageRowCodec** writer, RowEncoder** encoder) {
    // SaverFor proves only that the format can be written, not that it streams. The caller must
    // have asked FormatStreamsRows first, since `rows` is used below without a test.
    const ImageCodec* codec = SaverFor(format);
    if (codec == nullptr)
        return CannotWriteStatus(format);
    *writer = codec->rows;
    // MetadataForSaver runs while the arguments are made, before the encoder starts, so its notes
    // come ahead of the encoder's own. The metadata is passed by reference, perhaps to `held`,
    // which is why `held` belongs to the caller and not to this function.
    return codec->rows->startEncoding(
        shape, MetadataForSaver(*codec, format, shape.channels, metadata, held, notes), settings,
        sink, notes, encoder);
}

HostStatus EncodeImage(const HostImage& image, ImageFormat format, int32_t quality,
                       std::vector<uint8_t>* file) {
    EncoderSettings settings = kDefaultEncoderSettings;
    settings.quality = quality;
    ImageMetadata none;
    // Orientation 1 keeps MetadataForSaver from making an EXIF blob for an image meant to have no
    // metadata.
    none.orientation = 1;
    // The notes end with this call: a caller is not told that 16-bit samples were reduced or what
    // else the encoder remarked on. Use SaveImage where that matters.
    std::vector<std::string> notes;
    return SaveImage(image, none, format, settings, file, &notes);
}
