// JPEG files through libjpeg-turbo: baseline and progressive, grey, colour and CMYK read (CMYK
// converted to RGB with a note); grey and colour written. EXIF and XMP travel in APP1 segments,
// the ICC profile in APP2 "ICC_PROFILE" chunks, byte for byte.
#include "JpegCodec.h"

#include "CodecSupport.h"
#include "HostMemory.h"
#include "JpegMetadata.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace {
// libjpeg reports through these: an error jumps back to the call that started the work, and
// a warning about damaged data is kept, so that a damaged file is not passed off as whole.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    int warning;  // the first warning's code, 0 when none
    int tooLarge; // a limit of the host's own stopped the decoder
    char message[JMSG_LENGTH_MAX];
};

void LeaveOnError(j_common_ptr codec) {
    auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
    (*codec->err->format_message)(codec, errors->message);
    std::longjmp(errors->escape, 1);
}

void KeepWarning(j_common_ptr codec, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
    // Level -1 is a warning; higher levels are trace messages.
    if (level >= 0 || errors->warning != 0)
        return;
    // Stray bytes between segments are common in camera files and harm nothing.
    if (codec->err->msg_code == JWRN_EXTRANEOUS_DATA)
        return;
    errors->warning = codec->err->msg_code;
    (*codec->err->format_message)(codec, errors->message);
}

void StartErrors(JpegErrors* errors) {
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = LeaveOnError;
    errors->manager.emit_message = KeepWarning;
    errors->warning = 0;
    errors->tooLarge = 0;
    errors->message[0] = '\0';
}

std::string DamageReason(const JpegErrors& errors) {
    if (errors.warning == JWRN_JPEG_EOF)
        return "truncated JPEG image";
    return std::string("corrupt JPEG image (") + errors.message + ")";
}

// An error ended the header: a file that ran out first is called truncated.
std::string HeaderFailureReason(const JpegErrors& errors) {
    if (errors.warning == JWRN_JPEG_EOF)
        return "truncated JPEG image";
    return std::string("corrupt JPEG image (") + errors.message + ")";
}

int IsJpeg(const uint8_t* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

int32_t ChannelsOf(const jpeg_decompress_struct& codec) {
    return codec.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
}

int IsCmyk(const jpeg_decompress_struct& codec) {
    return codec.jpeg_color_space == JCS_CMYK || codec.jpeg_color_space == JCS_YCCK;
}

// The header inside the error frame; the caller owns the codec.
int ReadJpegHeaderIn(jpeg_decompress_struct* codec, JpegErrors* errors, const uint8_t* bytes,
                     size_t size, int keepMarkers) {
    if (setjmp(errors->escape) != 0)
        return 0;
    jpeg_create_decompress(codec);
    jpeg_mem_src(codec, bytes, static_cast<unsigned long>(size));
    if (keepMarkers) {
        jpeg_save_markers(codec, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(codec, JPEG_APP0 + 2, 0xFFFF);
    }
    jpeg_read_header(codec, TRUE);
    return 1;
}

// The APP1 and APP2 segments the decoder kept, in file order.
std::vector<JpegSegment> SavedSegments(const jpeg_decompress_struct& codec) {
    std::vector<JpegSegment> segments;
    for (jpeg_saved_marker_ptr marker = codec.marker_list; marker; marker = marker->next)
        segments.push_back(JpegSegment{uint8_t(marker->marker), marker->data, marker->data_length});
    return segments;
}

int ReadJpegHeader(const uint8_t* bytes, size_t size, ImageHeader* header, std::string* reason) {
    jpeg_decompress_struct codec;
    JpegErrors errors;
    StartErrors(&errors);
    codec.err = &errors.manager;
    int read = ReadJpegHeaderIn(&codec, &errors, bytes, size, 1);
    if (read) {
        *header = ImageHeader{int32_t(codec.image_width), int32_t(codec.image_height),
                              ChannelsOf(codec), 8, JpegSegmentsOrientation(SavedSegments(codec))};
    } else {
        *reason = HeaderFailureReason(errors);
    }
    jpeg_destroy_decompress(&codec);
    return read;
}

// The most the decoder may hold for a progressive file's coefficients (about 170 megapixels
// without chroma subsampling), and the most scans a file may have: more is a decompression bomb.
constexpr long kLargestDecoderMemory = 1L << 30;
constexpr int kMostScans = 1000;

void LimitScans(j_common_ptr codec) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(codec);
    if (decoder->input_scan_number > kMostScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMostScans);
        errors->tooLarge = 1;
        std::longjmp(errors->escape, 1);
    }
}

// An error while decoding: the decoder's own limits make the image too large, anything else
// is damage.
std::string LoadErrorReason(const JpegErrors& errors) {
    if (errors.tooLarge || errors.manager.msg_code == JERR_NO_BACKING_STORE)
        return "JPEG image too large to decode, or corrupt";
    if (errors.warning == JWRN_JPEG_EOF)
        return "truncated JPEG image";
    return std::string("corrupt JPEG image (") + errors.message + ")";
}

// Adobe's CMYK JPEGs store the inks inverted (0 = full ink); others store them plainly. The
// red of an ink pair is the product of what the cyan and the black let through.
uint8_t ChannelFromInks(uint8_t ink, uint8_t black, int inverted) {
    uint32_t through = inverted ? ink : 255u - ink;
    uint32_t blackThrough = inverted ? black : 255u - black;
    return uint8_t((through * blackThrough + 127) / 255);
}

void ConvertCmykRow(const uint8_t* cmyk, int32_t width, int inverted, uint8_t* rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* inks = cmyk + size_t(x) * 4;
        for (int k = 0; k < 3; ++k)
            rgb[size_t(x) * 3 + size_t(k)] = ChannelFromInks(inks[k], inks[3], inverted);
    }
}

// The decoding inside the error frame; rows go straight into the image (CMYK through one row).
int DecodeJpegIn(jpeg_decompress_struct* codec, JpegErrors* errors, DecodedImage* decoded,
                 std::vector<uint8_t>* cmykRow, std::string* reason) {
    if (setjmp(errors->escape) != 0) {
        *reason = LoadErrorReason(*errors);
        return 0;
    }
    int cmyk = IsCmyk(*codec);
    codec->out_color_space = cmyk ? JCS_CMYK : ChannelsOf(*codec) == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // A progressive file is read whole here, into coefficient buffers of the decoder's own: their
    // size and the number of scans are bounded before the image's own buffer is sought.
    codec->mem->max_memory_to_use = kLargestDecoderMemory;
    jpeg_progress_mgr progress = {LimitScans, 0, 0, 0, 0};
    codec->progress = &progress;
    jpeg_start_decompress(codec);
    HostImage& image = decoded->image;
    int32_t channels = cmyk ? 3 : ChannelsOf(*codec);
    size_t stride = size_t(codec->image_width) * size_t(channels);
    if (!ResizeBytes(&image.pixels, stride * codec->image_height) ||
        (cmyk && !ResizeBytes(cmykRow, size_t(codec->image_width) * 4))) {
        *reason = "out of memory";
        return 0;
    }
    int inverted = codec->saw_Adobe_marker;
    while (codec->output_scanline < codec->output_height) {
        uint8_t* row = image.pixels.data() + size_t(codec->output_scanline) * stride;
        JSAMPROW target = cmyk ? cmykRow->data() : row;
        jpeg_read_scanlines(codec, &target, 1);
        if (cmyk)
            ConvertCmykRow(cmykRow->data(), int32_t(codec->image_width), inverted, row);
        if (errors->warning != 0) {
            *reason = DamageReason(*errors);
            return 0;
        }
    }
    jpeg_finish_decompress(codec);
    if (errors->warning != 0) {
        *reason = DamageReason(*errors);
        return 0;
    }
    image.width = int32_t(codec->image_width);
    image.height = int32_t(codec->image_height);
    image.channels = channels;
    return 1;
}

int LoadJpeg(const uint8_t* bytes, size_t size, DecodedImage* decoded, std::string* reason) {
    jpeg_decompress_struct codec;
    JpegErrors errors;
    StartErrors(&errors);
    codec.err = &errors.manager;
    std::vector<uint8_t> cmykRow;
    int loaded = 0;
    if (!ReadJpegHeaderIn(&codec, &errors, bytes, size, 1)) {
        *reason = HeaderFailureReason(errors);
    } else {
        ReadJpegMetadataSegments(SavedSegments(codec), decoded);
        int cmyk = IsCmyk(codec);
        loaded = DecodeJpegIn(&codec, &errors, decoded, &cmykRow, reason);
        if (loaded && cmyk) {
            decoded->notes.push_back("CMYK converted to RGB");
            // A CMYK profile describes the inks, not the RGB values made from them.
            if (!decoded->metadata.blobs[kMetadataIccProfile].empty()) {
                decoded->metadata.blobs[kMetadataIccProfile].clear();
                decoded->notes.push_back("its CMYK ICC profile dropped (it cannot describe RGB)");
            }
        }
    }
    jpeg_destroy_decompress(&codec);
    return loaded;
}

// The encoder writes into the file through a block of its own, handed over as it fills.
struct FileDestination {
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* file;
    int failed;
    JOCTET block[65536];
};

void StartDestination(j_compress_ptr codec) {
    auto* destination = reinterpret_cast<FileDestination*>(codec->dest);
    destination->manager.next_output_byte = destination->block;
    destination->manager.free_in_buffer = sizeof destination->block;
}

boolean EmptyDestination(j_compress_ptr codec) {
    auto* destination = reinterpret_cast<FileDestination*>(codec->dest);
    if (!AppendEncodedBytes(destination->file, destination->block, sizeof destination->block)) {
        destination->failed = 1;
        ERREXIT(codec, JERR_OUT_OF_MEMORY);
    }
    StartDestination(codec);
    return TRUE;
}

void FinishDestination(j_compress_ptr codec) {
    auto* destination = reinterpret_cast<FileDestination*>(codec->dest);
    size_t used = sizeof destination->block - destination->manager.free_in_buffer;
    if (!AppendEncodedBytes(destination->file, destination->block, used)) {
        destination->failed = 1;
        ERREXIT(codec, JERR_OUT_OF_MEMORY);
    }
}

// Writes the metadata segments, made before the encoder started.
void WriteJpegMetadata(j_compress_ptr codec, const std::vector<JpegSegmentBytes>& segments) {
    for (const JpegSegmentBytes& segment : segments)
        jpeg_write_marker(codec, segment.marker, segment.payload.data(),
                          unsigned(segment.payload.size()));
}

// The encoder's set-up inside the error frame.
int EncodeJpegIn(jpeg_compress_struct* codec, JpegErrors* errors, const HostImage& image,
                 const EncoderSettings& settings) {
    if (setjmp(errors->escape) != 0)
        return 0;
    jpeg_create_compress(codec);
    codec->image_width = JDIMENSION(image.width);
    codec->image_height = JDIMENSION(image.height);
    int grey = image.channels <= 2;
    codec->input_components = grey ? 1 : 3;
    codec->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(codec);
    jpeg_set_quality(codec, settings.quality, TRUE);
    return 1;
}

// The encoding inside the error frame. Alpha is left out row by row; everything else is
// handed to the encoder straight from the image.
int RunJpegEncoder(jpeg_compress_struct* codec, JpegErrors* errors, const HostImage& image,
                   const std::vector<JpegSegmentBytes>& segments, std::vector<uint8_t>* row) {
    if (setjmp(errors->escape) != 0)
        return 0;
    jpeg_start_compress(codec, TRUE);
    WriteJpegMetadata(codec, segments);
    size_t stride = size_t(image.width) * size_t(image.channels);
    int dropAlpha = image.channels == 2 || image.channels == 4;
    int32_t kept = image.channels - 1;
    while (codec->next_scanline < codec->image_height) {
        const uint8_t* source = image.pixels.data() + size_t(codec->next_scanline) * stride;
        JSAMPROW target = const_cast<JSAMPROW>(source);
        if (dropAlpha) {
            for (int32_t x = 0; x < image.width; ++x)
                std::memcpy(row->data() + size_t(x) * size_t(kept),
                            source + size_t(x) * size_t(image.channels), size_t(kept));
            target = row->data();
        }
        jpeg_write_scanlines(codec, &target, 1);
    }
    jpeg_finish_compress(codec);
    return 1;
}

int SaveJpeg(const HostImage& image, const ImageMetadata& metadata, const EncoderSettings& settings,
             std::vector<uint8_t>* file, std::vector<std::string>* notes, std::string* reason) {
    file->clear();
    std::vector<uint8_t> row;
    std::vector<JpegSegmentBytes> segments;
    if (!ResizeBytes(&row, size_t(image.width) * 3) ||
        !MakeJpegMetadataSegments(metadata, &segments, notes)) {
        *reason = "out of memory";
        return 0;
    }
    jpeg_compress_struct codec;
    JpegErrors errors;
    StartErrors(&errors);
    codec.err = &errors.manager;
    FileDestination* destination =
        static_cast<FileDestination*>(ObtainHostMemory(sizeof(FileDestination)));
    if (destination == nullptr) {
        *reason = "out of memory";
        return 0;
    }
    destination->manager.init_destination = StartDestination;
    destination->manager.empty_output_buffer = EmptyDestination;
    destination->manager.term_destination = FinishDestination;
    destination->file = file;
    destination->failed = 0;
    int saved = EncodeJpegIn(&codec, &errors, image, settings);
    if (saved) {
        codec.dest = &destination->manager;
        saved = RunJpegEncoder(&codec, &errors, image, segments, &row);
    }
    jpeg_destroy_compress(&codec);
    int failed = destination->failed;
    ReleaseHostMemory(destination);
    if (!saved) {
        file->clear();
        *reason = failed ? std::string("out of memory")
                         : std::string("cannot encode JPEG (") + errors.message + ")";
        return 0;
    }
    return 1;
}
} // namespace

const ImageCodec g_jpegCodec = {kImageFormatJpeg,
                                IsJpeg,
                                ReadJpegHeader,
                                LoadJpeg,
                                SaveJpeg,
                                (1u << kMetadataIccProfile) | (1u << kMetadataExif) |
                                    (1u << kMetadataXmp),
                                1};
