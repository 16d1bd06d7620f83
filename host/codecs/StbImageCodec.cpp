// Decoding and encoding image files with the stb codecs: the codecs for BMP and TGA, and the
// PNG and JPEG codecs of builds that have no others.
#include "codecs/StbImageCodec.h"

#include "bytes/FormatSignatures.h"
#include "codecs/StbCodecs.h"
#include "metadata/JpegMarkers.h"
#include "system/HostMemory.h"

#include <cctype>
#include <climits>
#include <csetjmp>
#include <cstring>

namespace {
// stb reads through these callbacks so that a file that ends early is noticed: stb itself
// supplies zeros past the end for BMP, TGA and some JPEG data instead of failing.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    // Never exceeds size, so size - position cannot wrap below zero in the callbacks.
    size_t position;
    int overran;
};

int ReadFromMemory(void* user, char* buffer, int count) {
    auto* reader = static_cast<MemoryReader*>(user);
    size_t left = reader->size - reader->position;
    size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    size_t taken = wanted < left ? wanted : left;
    // A partly met request sets no flag, since stb fills a whole buffer and may ask for more than
    // it needs. With 72 bytes left, a request for 128 returns 72; the next request gets nothing
    // and sets overran.
    if (wanted > 0 && taken == 0)
        reader->overran = 1;
    // memcpy must not be given a null pointer even for zero bytes, which an empty input could
    // bring.
    if (taken > 0)
        std::memcpy(buffer, reader->data + reader->position, taken);
    reader->position += taken;
    return static_cast<int>(taken);
}

void SkipInMemory(void* user, int count) {
    auto* reader = static_cast<MemoryReader*>(user);
    if (count < 0) {
        size_t back = static_cast<size_t>(-static_cast<long long>(count));
        reader->position = back > reader->position ? 0 : reader->position - back;
        return;
    }
    size_t left = reader->size - reader->position;
    // Skipping exactly to the end is allowed: with 10 bytes left, a skip of 10 only moves the
    // position, while 11 marks an overrun and stops at the end.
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

MemoryReader StartReader(const uint8_t* bytes, size_t size) {
    return MemoryReader{bytes, size, 0, 0};
}

// Turns stb's last failure text into a message. stb keeps only the latest one, so call this before
// another stb call can replace it.
std::string CorruptReason(ImageFormat format) {
    const char* detail = stbi_failure_reason();
    // stb says "too large" both for sizes it cannot hold and for sizes that are nonsense.
    if (detail != nullptr && std::strcmp(detail, "too large") == 0)
        return std::string(ImageFormatName(format)) + " image too large to decode, or corrupt";
    // The data ended before the image did: the same words as every other codec's.
    if (detail != nullptr && std::strcmp(detail, "outofdata") == 0)
        return std::string("truncated ") + ImageFormatName(format) + " image";
    std::string reason = std::string("corrupt ") + ImageFormatName(format) + " image";
    if (detail != nullptr && detail[0] != '\0')
        reason += std::string(" (") + detail + ")";
    return reason;
}

// The encoder's output, gathered in memory; a failed growth stops further appends.
struct EncodedBytes {
    std::vector<uint8_t>* bytes;
    int failed;
};

// stb may call this many times for one image and gives it no way to report an error, so a failure
// is kept in failed for SaveWithStb to check.
void AppendEncodedBytes(void* context, void* data, int size) {
    auto* output = static_cast<EncodedBytes*>(context);
    if (output->failed || size <= 0)
        return;
    size_t old = output->bytes->size();
    size_t grown = old + static_cast<size_t>(size);
    // Doubling keeps the number of copies low. From a capacity of 100 holding 90 bytes, 20 more
    // give 200; 300 more would give 390, as doubling is not enough.
    if (grown > output->bytes->capacity()) {
        size_t capacity = output->bytes->capacity() * 2;
        if (capacity < grown)
            capacity = grown;
        if (HostAllocationFailureDue()) {
            output->failed = 1;
            return;
        }
        // An exception must not leave through stb: it would skip EndEncoderSession and leave the
        // thread's escape pointer aimed at a dead jmp_buf.
        try {
            output->bytes->reserve(capacity);
        } catch (...) {
            output->failed = 1;
            return;
        }
    }
    // The room is already reserved, so this insert does not allocate and cannot throw for lack of
    // memory.
    output->bytes->insert(output->bytes->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
}

// The stb call for one format; separate so that nothing lives across the session's jump.
int RunEncoder(const HostImage& image, const uint8_t* pixels, int32_t channels, ImageFormat format,
               int32_t quality, EncodedBytes* output) {
    int width = image.width, height = image.height;
    switch (format) {
    case kImageFormatPng:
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
    // Lives in this frame, which must still be active when the jump happens; hence the session
    // ends before the return.
    std::jmp_buf escape;
    // Stays 0 after a jump, since the assignment below is reached only when RunEncoder returns.
    // longjmp runs no destructors, so the frames it leaves must hold no object that needs one.
    volatile int encoded = 0;
    if (setjmp(escape) == 0) {
        BeginEncoderSession(&escape);
        encoded = RunEncoder(image, pixels, channels, format, quality, output);
    }
    EndEncoderSession();
    return encoded;
}
} // namespace

HostStatus ReadHeaderWithStb(ImageFormat format, const uint8_t* bytes, size_t size,
                             ImageHeader* header) {
    // stb returns 0 for a lack of memory just as for a bad file; a change in this count tells them
    // apart.
    int64_t failuresBefore = HostAllocationFailures();
    MemoryReader reader = StartReader(bytes, size);
    int width = 0, height = 0, channels = 0;
    if (!ReadImageInfoAs(format, &kMemoryCallbacks, &reader, &width, &height, &channels)) {
        if (HostAllocationFailures() != failuresBefore)
            return OutOfMemoryStatus();
        // Asked before stb's own reason, because zeros supplied past the end can make stb complain
        // about something other than the missing data.
        if (reader.overran)
            return FailedStatus(std::string("truncated ") + ImageFormatName(format) + " image");
        return FailedStatus(CorruptReason(format));
    }
    // A BMP stores its rows top-down when its height is negative; stb's header reader hands the
    // height on with its sign, its decoder turns such rows over itself.
    if (format == kImageFormatBmp && height < 0) {
        // Negating INT_MIN would overflow, so this height is refused first; -480 simply becomes
        // 480.
        if (height == INT_MIN)
            return FailedStatus(CorruptReason(format) + " (its height is out of range)");
        height = -height;
    }
    // The first pass has consumed input, so the second needs a reader at byte 0.
    reader = StartReader(bytes, size);
    // Of the formats built here stb finds 16-bit samples only in PNG, so the others get 8.
    int sixteenBits = stbi_is_16_bit_from_callbacks(&kMemoryCallbacks, &reader);
    *header = ImageHeader{width, height, channels, sixteenBits ? 16 : 8, 1};
    return DoneStatus();
}

HostStatus LoadWithStb(ImageFormat format, const uint8_t* bytes, size_t size,
                       DecodedImage* decoded) {
    int64_t failuresBefore = HostAllocationFailures();
    ImageHeader header;
    // The header decides which of stb's two loaders runs; a bad header ends the load before any
    // pixels are decoded.
    HostStatus read = ReadHeaderWithStb(format, bytes, size, &header);
    if (!StatusIsDone(read))
        return read;
    int sixteenBits = header.bitsPerSample == 16;
    int width = 0, height = 0, channels = 0;
    MemoryReader reader = StartReader(bytes, size);
    // The final 0 keeps the file's own channel count. Either result belongs to this function, and
    // every return after the null check must first free it with stbi_image_free.
    void* samples = sixteenBits ? static_cast<void*>(stbi_load_16_from_callbacks(
                                      &kMemoryCallbacks, &reader, &width, &height, &channels, 0))
                                : static_cast<void*>(stbi_load_from_callbacks(
                                      &kMemoryCallbacks, &reader, &width, &height, &channels, 0));
    if (samples == nullptr)
        return HostAllocationFailures() != failuresBefore ? OutOfMemoryStatus()
                                                          : FailedStatus(CorruptReason(format));
    // stb may have filled missing data with zeros and reported success, so the flag is checked
    // even when samples came back.
    if (reader.overran) {
        stbi_image_free(samples);
        return FailedStatus(std::string("truncated ") + ImageFormatName(format) + " image");
    }

    HostImage& image = decoded->image;
    size_t count = size_t(width) * size_t(height) * size_t(channels);
    if (!ResizeBytes(&image.pixels, count)) {
        stbi_image_free(samples);
        return OutOfMemoryStatus();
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
    return DoneStatus();
}

HostStatus SaveWithStb(ImageFormat format, const HostImage& image, const EncoderSettings& settings,
                       std::vector<uint8_t>* file) {
    // AppendEncodedBytes adds at the end, so leftovers would land in front of the new image.
    file->clear();
    const uint8_t* pixels = image.pixels.data();
    int32_t channels = image.channels;
    // stb's BMP writer drops the alpha of grey with alpha; as RGB with alpha it keeps it.
    std::vector<uint8_t> expanded;
    if (format == kImageFormatBmp && channels == 2) {
        size_t count = size_t(image.width) * size_t(image.height);
        if (!ResizeBytes(&expanded, count * 4))
            return OutOfMemoryStatus();
        for (size_t i = 0; i < count; ++i) {
            // A pixel of grey 90 and alpha 200 becomes 90, 90, 90, 200.
            uint8_t grey = image.pixels[2 * i];
            expanded[4 * i] = expanded[4 * i + 1] = expanded[4 * i + 2] = grey;
            expanded[4 * i + 3] = image.pixels[2 * i + 1];
        }
        // pixels now points into expanded, which is declared outside this block so that it lives
        // through the encode.
        pixels = expanded.data();
        channels = 4;
    }

    EncodedBytes output = {file, 0};
    // Both results matter: stb can return success although an append failed, since the callback
    // cannot tell it.
    if (!EncodeInSession(image, pixels, channels, format, settings.quality, &output) ||
        output.failed) {
        file->clear();
        return OutOfMemoryStatus();
    }
    return DoneStatus();
}

namespace {
HostStatus ReadStbPngHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    return ReadHeaderWithStb(kImageFormatPng, bytes, size, header);
}

// stb's JPEG decoder overruns a Huffman table of more than 256 codes; such a file is refused
// before stb reads it.
HostStatus CheckJpegTablesFit(const uint8_t* bytes, size_t size) {
    if (JpegHuffmanTablesFit(bytes, size))
        return DoneStatus();
    return FailedStatus("corrupt JPEG image (a Huffman table of more than 256 codes)");
}

// The table check is repeated in LoadStbJpeg because LoadWithStb goes straight to
// ReadHeaderWithStb and does not pass through here.
HostStatus ReadStbJpegHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    HostStatus fit = CheckJpegTablesFit(bytes, size);
    if (!StatusIsDone(fit))
        return fit;
    return ReadHeaderWithStb(kImageFormatJpeg, bytes, size, header);
}

HostStatus LoadStbPng(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadWithStb(kImageFormatPng, bytes, size, decoded);
}

HostStatus LoadStbJpeg(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    HostStatus fit = CheckJpegTablesFit(bytes, size);
    if (!StatusIsDone(fit))
        return fit;
    return LoadWithStb(kImageFormatJpeg, bytes, size, decoded);
}

// Metadata and the last list are left untouched; of the settings SaveWithStb reads only quality,
// which its PNG case does not use.
HostStatus SaveStbPng(const HostImage& image, const ImageMetadata&, const EncoderSettings& settings,
                      std::vector<uint8_t>* file, std::vector<std::string>*) {
    return SaveWithStb(kImageFormatPng, image, settings, file);
}

HostStatus SaveStbJpeg(const HostImage& image, const ImageMetadata&,
                       const EncoderSettings& settings, std::vector<uint8_t>* file,
                       std::vector<std::string>*) {
    return SaveWithStb(kImageFormatJpeg, image, settings, file);
}
} // namespace

// A const at namespace scope is local to its file by default; the extern declaration in
// StbImageCodec.h is what makes this table visible to others.
const ImageCodec g_stbPngCodec = {
    kImageFormatPng, IsPngSignature, ReadStbPngHeader, LoadStbPng, SaveStbPng, 0, 0};
const ImageCodec g_stbJpegCodec = {
    kImageFormatJpeg, IsJpegSignature, ReadStbJpegHeader, LoadStbJpeg, SaveStbJpeg, 0, 0};
