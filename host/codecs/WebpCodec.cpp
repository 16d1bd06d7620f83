// WebP files through libwebp: still images, lossy and lossless, read as RGB or RGB with alpha
// and written either way (`--lossless`); the ICC profile, EXIF and XMP travel in the ICCP, EXIF
// and "XMP " chunks, byte for byte. WebP has no grey layout: grey is written as RGB.
#include "codecs/WebpCodec.h"

#include "bytes/FormatSignatures.h"
#include "metadata/ExifBlob.h"
#include "metadata/ExifOrientation.h"
#include "system/HostMemory.h"

#include <cstring>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {
// Checked in SaveWebp before any encoding starts, so a picture of 16384 pixels on one side is
// refused with its size in the message, while 16383 passes.
constexpr int32_t kLargestSide = 16383; // WebP stores each side in 14 bits

// Shared by the header parse and the full decode, so both report the same failure in the same
// words. Codes without their own case, such as a bitstream error, count as corruption.
HostStatus StatusOfDecoding(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK:
        return DoneStatus();
    case VP8_STATUS_OUT_OF_MEMORY:
        return OutOfMemoryStatus();
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return FailedStatus("truncated WebP image");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return FailedStatus("corrupt WebP image (a feature libwebp does not read)");
    default:
        return FailedStatus("corrupt WebP image");
    }
}

// Parses only the headers. Refusing animation here covers both ReadWebpHeader and LoadWebp, and
// the flag is looked at only after a successful parse has filled it in.
HostStatus ReadFeatures(const uint8_t* bytes, size_t size, WebPBitstreamFeatures* features) {
    HostStatus read = StatusOfDecoding(WebPGetFeatures(bytes, size, features));
    if (StatusIsDone(read) && features->has_animation)
        return FailedStatus("animated WebP images are not supported (only still ones)");
    return read;
}

// The chunk's bytes, or nothing when the file has no such chunk (or no container at all).
std::vector<uint8_t> ChunkOf(const WebPDemuxer* demuxer, const char* name) {
    WebPChunkIterator chunk;
    std::vector<uint8_t> bytes;
    // Chunks are numbered from 1, so this takes the first one of that name.
    if (WebPDemuxGetChunk(demuxer, name, 1, &chunk)) {
        // The iterator points into memory it does not own, so the bytes are copied. Callers can
        // then delete the demuxer and go on using the result.
        bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return bytes;
}

// Runs after the pixels are decoded and cannot fail the load: a container that does not parse
// costs the metadata and leaves a note.
void ReadWebpMetadata(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    WebPData data = {bytes, size};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (demuxer == nullptr) {
        decoded->notes.push_back("damaged WebP container: its metadata dropped");
        return;
    }
    ImageMetadata& metadata = decoded->metadata;
    metadata.blobs[kMetadataIccProfile] = ChunkOf(demuxer, "ICCP");
    std::vector<uint8_t> exif = ChunkOf(demuxer, "EXIF");
    metadata.blobs[kMetadataExif] = ExifWithoutPrefix(exif.data(), exif.size());
    metadata.blobs[kMetadataXmp] = ChunkOf(demuxer, "XMP ");
    WebPDemuxDelete(demuxer);
    // Taken from the blob as stored after ExifWithoutPrefix, the same input ReadWebpHeader uses,
    // so both give one orientation for a file.
    metadata.orientation = OrientationOfExif(metadata.blobs[kMetadataExif]);
}

HostStatus ReadWebpHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    WebPBitstreamFeatures features;
    HostStatus read = ReadFeatures(bytes, size, &features);
    if (!StatusIsDone(read))
        return read;
    *header = ImageHeader{features.width, features.height, features.has_alpha ? 4 : 3, 8, 1};
    // The orientation, from the EXIF chunk when there is one (no pixel is decoded for it).
    WebPData data = {bytes, size};
    WebPDemuxer* demuxer = WebPDemux(&data);
    // No demuxer is not an error here: the size and channels are already known, and the header is
    // returned as filled in above.
    if (demuxer != nullptr) {
        std::vector<uint8_t> exif = ChunkOf(demuxer, "EXIF");
        WebPDemuxDelete(demuxer);
        header->orientation = OrientationOfExif(ExifWithoutPrefix(exif.data(), exif.size()));
    }
    return DoneStatus();
}

HostStatus LoadWebp(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    WebPDecoderConfig config;
    // Fills the whole configuration with defaults, so it has to come before any field is set.
    if (!WebPInitDecoderConfig(&config))
        return FailedStatus("corrupt WebP image (libwebp version mismatch)");
    // The features go into the configuration's own input part, because the size and alpha flag are
    // needed to allocate the pixels before decoding.
    HostStatus read = ReadFeatures(bytes, size, &config.input);
    if (!StatusIsDone(read))
        return read;
    HostImage& image = decoded->image;
    int32_t channels = config.input.has_alpha ? 4 : 3;
    // Rows are packed without padding, and the products are made in size_t so that they do not
    // overflow an int. An image of 100 x 50 with alpha has a stride of 400 and takes 20000 bytes.
    size_t stride = size_t(config.input.width) * size_t(channels);
    if (!ResizeBytes(&image.pixels, stride * size_t(config.input.height)))
        return OutOfMemoryStatus();
    // The decoder writes straight into the image.
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    // Tells libwebp that the buffer belongs to the caller, so WebPFreeDecBuffer below leaves the
    // pixels alone. The vector must not be resized between taking its pointer and the end of the
    // decode.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = image.pixels.size();
    HostStatus decodedStatus = StatusOfDecoding(WebPDecode(bytes, size, &config));
    WebPFreeDecBuffer(&config.output);
    if (!StatusIsDone(decodedStatus))
        return decodedStatus;
    // Set only after a successful decode; a failed one returns with these fields untouched.
    image.width = config.input.width;
    image.height = config.input.height;
    image.channels = channels;
    ReadWebpMetadata(bytes, size, decoded);
    return DoneStatus();
}

// Grey images become RGB (with alpha when they have it), as WebP has no grey layout.
int ImportPicture(const HostImage& image, WebPPicture* picture) {
    // Colour layouts are imported directly. libwebp copies the samples into planes of its own, so
    // the source buffer is not needed after the import.
    if (image.channels >= 3) {
        int stride = image.width * image.channels;
        return image.channels == 4 ? WebPPictureImportRGBA(picture, image.pixels.data(), stride)
                                   : WebPPictureImportRGB(picture, image.pixels.data(), stride);
    }
    int32_t channels = image.channels == 2 ? 4 : 3;
    std::vector<uint8_t> colour;
    // Returning 0 here leaves the picture's error code at VP8_ENC_OK, which EncodeBitstream
    // therefore counts as running out of memory.
    if (!ResizeBytes(&colour, size_t(image.width) * size_t(image.height) * size_t(channels)))
        return 0;
    for (size_t p = 0; p < size_t(image.width) * size_t(image.height); ++p) {
        const uint8_t* grey = image.pixels.data() + p * size_t(image.channels);
        uint8_t* out = colour.data() + p * size_t(channels);
        // Grey 200 with alpha 128 becomes 200, 200, 200, 128.
        out[0] = out[1] = out[2] = grey[0];
        if (channels == 4)
            out[3] = grey[1];
    }
    int stride = image.width * channels;
    return channels == 4 ? WebPPictureImportRGBA(picture, colour.data(), stride)
                         : WebPPictureImportRGB(picture, colour.data(), stride);
}

// The encoder calls this with successive pieces of its output. A result of 0 stops the encoding
// with VP8_ENC_ERROR_BAD_WRITE.
int WriteToFile(const uint8_t* data, size_t size, const WebPPicture* picture) {
    return AppendEncodedBytes(static_cast<std::vector<uint8_t>*>(picture->custom_ptr), data, size);
}

// Only appends to the bitstream, so the caller has to pass it empty.
HostStatus EncodeBitstream(const HostImage& image, const EncoderSettings& settings,
                           std::vector<uint8_t>* bitstream) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return FailedStatus("cannot encode WebP (libwebp version mismatch)");
    config.lossless = settings.lossless ? 1 : 0;
    // Lossless means every sample: the colour under transparent pixels too, which the encoder
    // would otherwise change to whatever compresses best.
    config.exact = config.lossless;
    // For lossy output this trades size against fidelity; for lossless output libwebp takes it as
    // compression effort, and the samples stay exact.
    config.quality = float(settings.quality);
    // Lossless pictures are encoded from ARGB, lossy ones from YUV.
    picture.use_argb = config.lossless;
    // The size and use_argb must be set before ImportPicture, which allocates and fills the planes
    // according to them.
    picture.width = image.width;
    picture.height = image.height;
    picture.writer = WriteToFile;
    // WriteToFile casts this pointer back, so it must stay a pointer to a byte vector.
    picture.custom_ptr = bitstream;
    HostStatus encoded = DoneStatus();
    // A write fails only when the file cannot grow (VP8_ENC_ERROR_BAD_WRITE).
    if (!ImportPicture(image, &picture) || !WebPEncode(&config, &picture))
        encoded = picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
                          picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY ||
                          picture.error_code == VP8_ENC_ERROR_BAD_WRITE ||
                          picture.error_code == VP8_ENC_OK
                      ? OutOfMemoryStatus()
                      : FailedStatus("cannot encode WebP (error " +
                                     std::to_string(picture.error_code) + ")");
    // Reached on failure too, since a failed encode can leave planes allocated.
    WebPPictureFree(&picture);
    return encoded;
}

// Puts the bitstream and the metadata chunks into one container.
HostStatus AssembleWithMetadata(const std::vector<uint8_t>& bitstream,
                                const ImageMetadata& metadata, std::vector<uint8_t>* file) {
    WebPData image = {bitstream.data(), bitstream.size()};
    // The 0 means the data is not copied: the bitstream, and the blobs set below in the same way,
    // must stay unchanged until the mux is deleted.
    WebPMux* mux = WebPMuxCreate(&image, 0);
    if (mux == nullptr)
        return OutOfMemoryStatus();
    // Indexed by metadata kind, so the names must stay in the order of the kMetadata constants.
    // The space in "XMP " belongs to the four-character chunk name.
    static const char* const kChunkNames[kMetadataKindCount] = {"ICCP", "EXIF", "XMP "};
    int set = 1;
    for (int kind = 0; set && kind < kMetadataKindCount; ++kind) {
        const std::vector<uint8_t>& blob = metadata.blobs[kind];
        // An absent kind gets no chunk, and ChunkOf gives an empty blob for it when the file is
        // read back.
        if (blob.empty())
            continue;
        WebPData chunk = {blob.data(), blob.size()};
        set = WebPMuxSetChunk(mux, kChunkNames[kind], &chunk, 0) == WEBP_MUX_OK;
    }
    // Starts out empty so that WebPDataClear below has nothing to free when a chunk failed and
    // assembly was skipped.
    WebPData assembled = {nullptr, 0};
    set = set && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    // The assembled file has its own allocation, so the mux can go before the bytes are appended.
    WebPMuxDelete(mux);
    if (set && !AppendEncodedBytes(file, assembled.bytes, assembled.size))
        set = 0;
    WebPDataClear(&assembled);
    return set ? DoneStatus() : OutOfMemoryStatus();
}

HostStatus SaveWebp(const HostImage& image, const ImageMetadata& metadata,
                    const EncoderSettings& settings, std::vector<uint8_t>* file,
                    std::vector<std::string>*) {
    file->clear();
    if (image.width > kLargestSide || image.height > kLargestSide)
        return FailedStatus("WebP holds at most 16383 x 16383 pixels, not " +
                            std::to_string(image.width) + " x " + std::to_string(image.height));
    int anyMetadata = 0;
    for (const std::vector<uint8_t>& blob : metadata.blobs)
        anyMetadata |= !blob.empty();
    // Without metadata the encoder's output is already a complete file, so it is written straight
    // into the result with no container step or second buffer.
    if (!anyMetadata)
        return EncodeBitstream(image, settings, file);
    std::vector<uint8_t> bitstream;
    HostStatus encoded = EncodeBitstream(image, settings, &bitstream);
    if (!StatusIsDone(encoded))
        return encoded;
    HostStatus assembled = AssembleWithMetadata(bitstream, metadata, file);
    // A failed append could leave part of a file behind, so the caller gets an empty one.
    if (!StatusIsDone(assembled))
        file->clear();
    return assembled;
}
} // namespace

// The mask has one bit for each metadata kind, the same three that AssembleWithMetadata writes and
// ReadWebpMetadata reads.
const ImageCodec g_webpCodec = {kImageFormatWebp,
                                IsWebpSignature,
                                ReadWebpHeader,
                                LoadWebp,
                                SaveWebp,
                                (1u << kMetadataIccProfile) | (1u << kMetadataExif) |
                                    (1u << kMetadataXmp),
                                1};
