// Decoding and encoding image files with the stb codecs.
#include "ImageFile.h"

#include "HeaderLimits.h"
#include "HostMemory.h"
#include "StbCodecs.h"
#include "TgaWriter.h"

#include <cctype>
#include <csetjmp>
#include <cstring>

namespace {
// stb reads through these callbacks so that a file that ends early is noticed: stb itself
// supplies zeros past the end for BMP, TGA and some JPEG data instead of failing.
struct MemoryReader {
    // Borrowed from the caller's file: the vector must stay alive and unchanged in size while a
    // reader points into it.
    const uint8_t* data;
    size_t size;
    // Offset of the next byte to hand out. It stays within 0 ... size, so `size - position` in the
    // callbacks cannot wrap around.
    size_t position;
    // Set once stb asks for data past the end, and cleared only by starting a new reader.
    // DecodeImageWithin looks at it after the load.
    int overran;
};

// stb's read callback: copies what is left, up to count, and returns the number copied. At the end
// of the data that is 0, which stb takes as the end of the file.
int ReadFromMemory(void* user, char* buffer, int count) {
    auto* reader = static_cast<MemoryReader*>(user);
    size_t left = reader->size - reader->position;
    size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    size_t taken = wanted < left ? wanted : left;
    // A short but non-empty read is not marked: stb asks for whole buffers, so the last one of an
    // intact file is usually short. With 50 bytes left and 128 wanted it gets 50; only a further
    // read, which finds nothing, sets the flag.
    if (wanted > 0 && taken == 0)
        reader->overran = 1;
    if (taken > 0)
        std::memcpy(buffer, reader->data + reader->position, taken);
    reader->position += taken;
    return static_cast<int>(taken);
}

// stb's skip callback. A negative count steps back, stopping at the start of the file; a skip
// beyond the end stops at the end and marks the overrun, while one that lands exactly on the end
// does not.
void SkipInMemory(void* user, int count) {
    auto* reader = static_cast<MemoryReader*>(user);
    if (count < 0) {
        // Widened before the sign is changed, because negating the lowest int would overflow.
        size_t back = static_cast<size_t>(-static_cast<long long>(count));
        reader->position = back > reader->position ? 0 : reader->position - back;
        return;
    }
    size_t left = reader->size - reader->position;
    if (static_cast<size_t>(count) > left) {
        reader->overran = 1;
        reader->position = reader->size;
        return;
    }
    reader->position += static_cast<size_t>(count);
}

int AtEndOfMemory(void* user) {
    auto* reader = static_cast<MemoryReader*>(user);
    return reader->position >= reader->size ? 1 : 0;
}

const stbi_io_callbacks kMemoryCallbacks = {ReadFromMemory, SkipInMemory, AtEndOfMemory};

// A reader at the first byte with the overrun mark cleared. Each stb call moves its reader
// forward, so every new pass over the file needs a fresh one.
MemoryReader StartReader(const std::vector<uint8_t>& file) {
    return MemoryReader{file.data(), file.size(), 0, 0};
}

// Only the four formats stb is built for; TGA has no signature and is left to stb's test.
ImageFormat FormatFromSignature(const std::vector<uint8_t>& file) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() >= 8 && std::memcmp(file.data(), png, 8) == 0)
        return kImageFormatPng;
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
        return kImageFormatJpeg;
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
        return kImageFormatBmp;
    return kImageFormatNone;
}

// stb keeps only its latest failure text, so this has to be called before another stb call can
// replace it.
std::string CorruptReason(ImageFormat format) {
    const char* detail = stbi_failure_reason();
    // stb says "too large" both for sizes it cannot hold and for sizes that are nonsense.
    if (detail != nullptr && std::strcmp(detail, "too large") == 0)
        return std::string(ImageFormatName(format)) + " image too large to decode, or corrupt";
    std::string reason = std::string("corrupt ") + ImageFormatName(format) + " image";
    if (detail != nullptr && detail[0] != '\0')
        reason += std::string(" (") + detail + ")";
    return reason;
}

std::string PixelCount(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// A header this build cannot decode, or one declaring more pixels than the file can hold.
// Checked before the decoder reads the header itself, which would call such a file corrupt.
int HeaderFitsFile(const std::vector<uint8_t>& file, ImageFormat format, std::string* reason) {
    ImageHeaderFacts facts;
    if (format == kImageFormatBmp)
        ReadBmpHeaderFacts(file, &facts);
    else if (format == kImageFormatTga)
        ReadTgaHeaderFacts(file, &facts);
    else
        return 1;
    const char* name = ImageFormatName(format);
    if (!facts.unsupported.empty()) {
        *reason = facts.unsupported + " " + name +
                  " images are not supported (this build reads uncompressed " + name + ")";
        return 0;
    }
    // Compares only a lower bound: a file that passes may still turn out short during the load,
    // which the reader's overrun mark then shows.
    if (static_cast<uint64_t>(facts.leastFileBytes) > file.size()) {
        *reason = std::string("truncated ") + name + " image (" +
                  PixelCount(facts.width, facts.height) + " need at least " +
                  std::to_string(facts.leastFileBytes) + " bytes; the file has " +
                  std::to_string(file.size()) + ")";
        return 0;
    }
    return 1;
}

// Decoded samples within the memory limit, before any pixel buffer.
int SamplesFitLimit(int width, int height, int bytesPerPixel, uint64_t memoryLimit,
                    std::string* reason) {
    int64_t decodedBytes = DecodedByteCount(width, height, bytesPerPixel, 1);
    if (static_cast<uint64_t>(decodedBytes) <= memoryLimit)
        return 1;
    *reason = PixelCount(width, height) + " decode to " + std::to_string(decodedBytes) +
              " bytes, more than the memory limit of " + std::to_string(memoryLimit) +
              " bytes (--max-memory)";
    return 0;
}

// The encoder's output, gathered in memory; a failed growth stops further appends.
struct EncodedBytes {
    std::vector<uint8_t>* bytes;
    int failed;
};

// stb's write callback, called many times for one file. It returns nothing, so a failure can only
// be left in `failed`; later pieces are then ignored, since appending them after a gap would give
// a damaged file.
void AppendEncodedBytes(void* context, void* data, int size) {
    auto* output = static_cast<EncodedBytes*>(context);
    if (output->failed || size <= 0)
        return;
    size_t old = output->bytes->size();
    size_t grown = old + static_cast<size_t>(size);
    if (grown > output->bytes->capacity()) {
        // Doubling keeps the number of copies low over many small writes. With capacity 1000, 900
        // bytes held and 200 more, 1100 are needed and 2000 reserved; from an empty vector
        // doubling gives 0, so the needed size is used instead.
        size_t capacity = output->bytes->capacity() * 2;
        if (capacity < grown)
            capacity = grown;
        if (HostAllocationFailureDue()) {
            output->failed = 1;
            return;
        }
        // The exception is caught here because it must not travel through stb's C code. The insert
        // below then fits the reserved capacity and does not allocate.
        try {
            output->bytes->reserve(capacity);
        } catch (...) {
            output->failed = 1;
            return;
        }
    }
    output->bytes->insert(output->bytes->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
}

// The stb call for one format; separate so that nothing lives across the session's jump.
int RunEncoder(const HostImage& image, const uint8_t* pixels, int32_t channels, ImageFormat format,
               int32_t quality, EncodedBytes* output) {
    int width = image.width, height = image.height;
    switch (format) {
    case kImageFormatPng:
        // The last argument is the distance between rows in bytes; the rows are packed, so it is
        // exactly width x channels.
        return stbi_write_png_to_func(AppendEncodedBytes, output, width, height, channels, pixels,
                                      width * channels);
    case kImageFormatJpeg:
        return stbi_write_jpg_to_func(AppendEncodedBytes, output, width, height, channels, pixels,
                                      quality);
    case kImageFormatBmp:
        return stbi_write_bmp_to_func(AppendEncodedBytes, output, width, height, channels, pixels);
    case kImageFormatTga:
        return stbi_write_tga_to_func(AppendEncodedBytes, output, width, height, channels, pixels);
    default:
        return 0;
    }
}

// The encoder inside a session: a failed allocation jumps back here and gives 0.
int EncodeInSession(const HostImage& image, const uint8_t* pixels, int32_t channels,
                    ImageFormat format, int32_t quality, EncodedBytes* output) {
    std::jmp_buf escape;
    // Volatile because it is changed after setjmp and read after a possible jump, when an ordinary
    // local could hold an indeterminate value. If the encoder jumps out, the assignment below has
    // not happened and this is still 0.
    volatile int encoded = 0;
    if (setjmp(escape) == 0) {
        BeginEncoderSession(&escape);
        encoded = RunEncoder(image, pixels, channels, format, quality, output);
    }
    // Reached both on a normal return and after the jump, so the session ends before `escape` goes
    // out of scope.
    EndEncoderSession();
    return encoded;
}
} // namespace

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
    case kImageFormatPng:
        return "PNG";
    case kImageFormatJpeg:
        return "JPEG";
    case kImageFormatBmp:
        return "BMP";
    case kImageFormatTga:
        return "TGA";
    default:
        return "unknown";
    }
}

const char* ChannelLayoutName(int32_t channels) {
    switch (channels) {
    case 1:
        return "grey";
    case 2:
        return "grey with alpha";
    case 3:
        return "RGB";
    case 4:
        return "RGB with alpha";
    default:
        return "unknown layout";
    }
}

// Looks at the name only, never at the file. No extension, an unknown one or a trailing dot gives
// kImageFormatNone.
ImageFormat ImageFormatForName(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "shots.v2/photo" has no extension.
    // Both kinds of slash count on every platform.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return kImageFormatNone;
    std::string extension = path.substr(dot + 1);
    // The cast to unsigned char matters for names with bytes above 127: tolower is undefined for
    // negative values other than EOF.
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
    return kImageFormatNone;
}

// Adding 32767, half the divisor, makes the division round to nearest: 128 gives (32640 + 32767) /
// 65535 = 0, while 129 gives (32895 + 32767) / 65535 = 1. The largest sum, 16744192, fits 32 bits
// easily.
uint8_t ReduceSampleTo8Bits(uint16_t sample) {
    // 65535 = 255 x 257: the exact value is sample / 257, rounded to nearest here.
    return static_cast<uint8_t>((uint32_t{sample} * 255 + 32767) / 65535);
}

int DecodeImage(const std::vector<uint8_t>& file, DecodedImage* decoded, std::string* reason) {
    return DecodeImageWithin(file, kDefaultMemoryLimit, decoded, reason);
}

// Runs from cheap checks to costly ones: signature, header against file size, stb's reading of the
// header, memory limit, and only then the pixels. `decoded` is complete only when this returns 1;
// a failure may leave it partly changed.
int DecodeImageWithin(const std::vector<uint8_t>& file, uint64_t memoryLimit, DecodedImage* decoded,
                      std::string* reason) {
    // stb reports a failed allocation as an ordinary failure. Comparing the host's count before
    // and after tells "out of memory" from a corrupt file.
    int64_t failuresBefore = HostAllocationFailures();
    auto ranOutOfMemory = [failuresBefore] { return HostAllocationFailures() != failuresBefore; };
    ImageFormat format = FormatFromSignature(file);
    if (!HeaderFitsFile(file, format, reason))
        return 0;
    MemoryReader reader = StartReader(file);
    int width = 0, height = 0, channels = 0;
    int known =
        format == kImageFormatNone
            ? stbi_info_from_callbacks(&kMemoryCallbacks, &reader, &width, &height, &channels)
            : ReadImageInfoAs(format, &kMemoryCallbacks, &reader, &width, &height, &channels);
    if (!known) {
        if (ranOutOfMemory())
            *reason = "out of memory";
        else if (format == kImageFormatNone)
            *reason = "not a PNG, JPEG, BMP or TGA image";
        else
            *reason = CorruptReason(format);
        return 0;
    }
    // stb accepted a file without a known signature, which leaves TGA. Its header facts can only
    // be checked now, as the first check had no format to go by.
    if (format == kImageFormatNone) {
        format = kImageFormatTga;
        if (!HeaderFitsFile(file, format, reason))
            return 0;
    }

    reader = StartReader(file);
    int sixteenBits = stbi_is_16_bit_from_callbacks(&kMemoryCallbacks, &reader);
    // Counts the samples as stb will hold them, before reduction: a 16-bit RGB image takes 6 bytes
    // per pixel here, although the result needs 3.
    if (!SamplesFitLimit(width, height, channels * (sixteenBits ? 2 : 1), memoryLimit, reason))
        return 0;
    reader = StartReader(file);
    reader = StartReader(file);
    void* samples = sixteenBits ? static_cast<void*>(stbi_load_16_from_callbacks(
                                      &kMemoryCallbacks, &reader, &width, &height, &channels, 0))
                                : static_cast<void*>(stbi_load_from_callbacks(
                                      &kMemoryCallbacks, &reader, &width, &height, &channels, 0));
    if (samples == nullptr) {
        *reason = ranOutOfMemory() ? "out of memory" : CorruptReason(format);
        return 0;
    }
    // A non-null result does not prove the file whole, since stb may have filled the missing part
    // with zeros.
    if (reader.overran) {
        stbi_image_free(samples);
        *reason = std::string("truncated ") + ImageFormatName(format) + " image";
        return 0;
    }

    HostImage& image = decoded->image;
    // Each factor is widened before multiplying: 30000 x 30000 x 4 is 3600000000, more than an int
    // can hold.
    size_t count = size_t(width) * size_t(height) * size_t(channels);
    // From the load on, stb's buffer is owned here, so every way out has to free it. It coexists
    // with the host's copy until the samples are transferred.
    if (!ResizeBytes(&image.pixels, count)) {
        stbi_image_free(samples);
        *reason = "out of memory";
        return 0;
    }
    if (sixteenBits) {
        const auto* wide = static_cast<const uint16_t*>(samples);
        for (size_t i = 0; i < count; ++i)
            image.pixels[i] = ReduceSampleTo8Bits(wide[i]);
    } else if (count > 0) {
        std::memcpy(image.pixels.data(), samples, count);
    }
    stbi_image_free(samples);
    image.width = width;
    image.height = height;
    image.channels = channels;
    decoded->format = format;
    decoded->reducedFromSixteenBits = sixteenBits;
    return 1;
}

// For callers that want to warn about the loss; EncodeImage does not consult it and reports
// nothing about dropped alpha.
int FormatDropsAlpha(ImageFormat format, int32_t channels) {
    return format == kImageFormatJpeg && (channels == 2 || channels == 4);
}

// `file` is emptied first and again when encoding fails, so a caller never sees half a file.
int EncodeImage(const HostImage& image, ImageFormat format, int32_t quality,
                std::vector<uint8_t>* file, std::string* reason) {
    file->clear();
    const uint8_t* pixels = image.pixels.data();
    int32_t channels = image.channels;
    // stb's BMP writer drops the alpha of grey with alpha, and its TGA writer stores it as 16-bit
    // grey that other programs take for dark grey without alpha; as RGB with alpha both keep it.
    std::vector<uint8_t> expanded;
    if ((format == kImageFormatBmp || format == kImageFormatTga) && channels == 2) {
        size_t count = size_t(image.width) * size_t(image.height);
        if (!ResizeBytes(&expanded, count * 4)) {
            *reason = "out of memory";
            return 0;
        }
        // Each pair becomes four samples: grey 200 with alpha 64 turns into 200, 200, 200, 64.
        for (size_t i = 0; i < count; ++i) {
            uint8_t grey = image.pixels[2 * i];
            expanded[4 * i] = expanded[4 * i + 1] = expanded[4 * i + 2] = grey;
            expanded[4 * i + 3] = image.pixels[2 * i + 1];
        }
        pixels = expanded.data();
        channels = 4;
    }

    if (format == kImageFormatTga) {
        // Takes over the expanded samples by swapping, without a copy. When nothing was expanded
        // it stays empty and the original image is passed on; the differing channel count tells
        // the two cases apart.
        HostImage widened = {image.width, image.height, channels, {}};
        widened.pixels.swap(expanded);
        if (!EncodeTgaFile(channels != image.channels ? widened : image, file)) {
            file->clear();
            *reason = "out of memory";
            return 0;
        }
        return 1;
    }

    EncodedBytes output = {file, 0};
    // Both results are needed: the encoder may have been left by a jump, or may have finished
    // while an append had failed.
    if (!EncodeInSession(image, pixels, channels, format, quality, &output) || output.failed) {
        file->clear();
        *reason = "out of memory";
        return 0;
    }
    return 1;
}
