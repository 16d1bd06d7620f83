// The host tests' shared helpers.
#include "HostTestSupport.h"

#include "bytes/ByteOrder.h"
#include "bytes/FormatSignatures.h"
#include "codecs/ImageCodec.h"

#include "cli/Orbelune.h"
#include "metadata/ExifOrientation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace {
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    AppendBigEndian32(&out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    AppendBigEndian32(&out, Crc32(body.data(), body.size()));
}

std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t length = std::min<size_t>(65535, raw.size() - at);
        bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + length));
        at += length;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBigEndian32(&out, (b << 16) | a);
    return out;
}

std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    return text;
}
} // namespace

std::vector<uint8_t> EncodePlainPng(int32_t width, int32_t height, int32_t channels,
                                    int32_t bitDepth, const std::vector<uint16_t>& samples) {
    static const uint8_t colourTypes[5] = {0, 0, 4, 2, 6};
    std::vector<uint8_t> png(kPngSignature, kPngSignature + kPngSignatureSize);
    std::vector<uint8_t> header;
    AppendBigEndian32(&header, uint32_t(width));
    AppendBigEndian32(&header, uint32_t(height));
    header.insert(header.end(), {uint8_t(bitDepth), colourTypes[channels], 0, 0, 0});
    PutChunk(png, "IHDR", header);
    std::vector<uint8_t> raw;
    size_t perRow = size_t(width) * channels;
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (size_t i = 0; i < perRow; ++i) {
            uint16_t sample = samples[size_t(y) * perRow + i];
            if (bitDepth == 16)
                raw.push_back(uint8_t(sample >> 8));
            raw.push_back(uint8_t(sample));
        }
    }
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                          uint8_t interlace) {
    std::vector<uint8_t> header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(value >> shift));
    header.insert(header.end(), {depth, colourType, 0, 0, interlace});
    return header;
}

std::vector<uint8_t> StoredZlibStream(const std::vector<uint8_t>& raw) {
    return StoredZlib(raw);
}

std::vector<uint8_t> EncodeRawPng(const std::vector<uint8_t>& header,
                                  const std::vector<PngChunkBytes>& chunks,
                                  const std::vector<uint8_t>& scanlines) {
    std::vector<uint8_t> png(kPngSignature, kPngSignature + kPngSignatureSize);
    PutChunk(png, "IHDR", header);
    for (const PngChunkBytes& chunk : chunks)
        PutChunk(png, chunk.type.c_str(), chunk.data);
    PutChunk(png, "IDAT", StoredZlib(scanlines));
    PutChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> EncodePlainTga(const HostImage& image) {
    int32_t channels = image.channels;
    std::vector<uint8_t> tga(18, 0);
    tga[2] = channels < 3 ? 3 : 2;
    tga[12] = uint8_t(image.width);
    tga[13] = uint8_t(image.width >> 8);
    tga[14] = uint8_t(image.height);
    tga[15] = uint8_t(image.height >> 8);
    tga[16] = uint8_t(8 * channels);
    tga[17] = uint8_t(0x20 | (channels % 2 == 0 ? 8 : 0)); // top-down, alpha bits
    size_t count = size_t(image.width) * image.height;
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* pixel = &image.pixels[p * channels];
        if (channels >= 3)
            tga.insert(tga.end(), {pixel[2], pixel[1], pixel[0]});
        else
            tga.push_back(pixel[0]);
        if (channels % 2 == 0)
            tga.push_back(pixel[channels - 1]);
    }
    return tga;
}

HostImage WithColourChannels(const HostImage& image) {
    if (image.channels >= 3)
        return image;
    HostImage colour{image.width, image.height, image.channels + 2, {}};
    size_t count = size_t(image.width) * image.height;
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* pixel = &image.pixels[p * image.channels];
        colour.pixels.insert(colour.pixels.end(), {pixel[0], pixel[0], pixel[0]});
        if (image.channels == 2)
            colour.pixels.push_back(pixel[1]);
    }
    return colour;
}

std::vector<uint8_t> EncodePngHeaderOnly(int32_t width, int32_t height, int32_t channels) {
    static const uint8_t colourTypes[5] = {0, 0, 4, 2, 6};
    std::vector<uint8_t> png(kPngSignature, kPngSignature + kPngSignatureSize);
    std::vector<uint8_t> header;
    AppendBigEndian32(&header, uint32_t(width));
    AppendBigEndian32(&header, uint32_t(height));
    header.insert(header.end(), {8, colourTypes[channels], 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IEND", {});
    return png;
}

HostImage MakeRandomHostImage(int32_t width, int32_t height, int32_t channels,
                              std::mt19937& random) {
    HostImage image{width, height, channels, {}};
    image.pixels.resize(size_t(width) * height * channels);
    for (uint8_t& sample : image.pixels)
        sample = uint8_t(random() & 0xFF);
    return image;
}

std::vector<uint8_t> PlainPngOf(const HostImage& image) {
    std::vector<uint16_t> samples(image.pixels.begin(), image.pixels.end());
    return EncodePlainPng(image.width, image.height, image.channels, 8, samples);
}

std::vector<uint8_t> PlainPngWithProfile(const HostImage& image,
                                         const std::vector<uint8_t>& profile) {
    std::vector<uint8_t> png = PlainPngOf(image);
    // iCCP after IHDR (8 bytes of signature, 25 of IHDR): a name, compression 0, zlib data.
    std::vector<uint8_t> chunk = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    std::vector<uint8_t> packed = StoredZlib(profile);
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    std::vector<uint8_t> iccp;
    PutChunk(iccp, "iCCP", chunk);
    png.insert(png.begin() + 33, iccp.begin(), iccp.end());
    return png;
}

std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteProfileHeader(std::vector<uint8_t>* profile) {
    std::vector<uint8_t>& bytes = *profile;
    std::fill(bytes.begin(), bytes.begin() + 132, 0);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    };
    put(0, uint32_t(bytes.size()));
    put(8, 0x02100000);
    std::memcpy(&bytes[12], "mntrRGB XYZ ", 12);
    std::memcpy(&bytes[36], "acsp", 4);
    put(68, 0x0000F6D6);
    put(72, 0x00010000);
    put(76, 0x0000D32D);
}

ImageMetadata MakeSomeMetadata(size_t profileSize, int32_t orientation, std::mt19937& random) {
    ImageMetadata metadata{};
    metadata.orientation = orientation;
    for (size_t i = 0; i < profileSize; ++i)
        metadata.blobs[kMetadataIccProfile].push_back(uint8_t(random()));
    metadata.blobs[kMetadataExif] = MakeOrientationExif(orientation);
    metadata.blobs[kMetadataExif].insert(metadata.blobs[kMetadataExif].end(), {0, 0xFF, 7});
    metadata.blobs[kMetadataXmp] =
        TextBytes("<x:xmpmeta xmlns:x='adobe:ns:meta/'>\xC3\xA9</x:xmpmeta>");
    return metadata;
}

namespace {
void PutNumber(std::vector<uint8_t>* bytes, uint32_t value, int length, int bigEndian) {
    uint8_t field[4];
    PutOrderedNumber(field, value, length, bigEndian);
    bytes->insert(bytes->end(), field, field + length);
}
} // namespace

std::vector<uint8_t> EncodePlainTiff(const HostImage& image, int bigEndian,
                                     const std::vector<TiffTag>& extra) {
    std::vector<uint8_t> file = {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')};
    PutNumber(&file, 42, 2, bigEndian);
    uint32_t strip = uint32_t(image.pixels.size());
    uint32_t directory = 8 + strip + strip % 2;
    PutNumber(&file, directory, 4, bigEndian);
    file.insert(file.end(), image.pixels.begin(), image.pixels.end());
    if (strip % 2)
        file.push_back(0);
    auto number = [&](uint32_t value, int length) {
        std::vector<uint8_t> bytes;
        PutNumber(&bytes, value, length, bigEndian);
        return bytes;
    };
    std::vector<TiffTag> tags = {{256, 4, 1, number(uint32_t(image.width), 4)},
                                 {257, 4, 1, number(uint32_t(image.height), 4)},
                                 {258, 3, 1, number(8, 2)},
                                 {259, 3, 1, number(1, 2)},
                                 {262, 3, 1, number(2, 2)},
                                 {273, 4, 1, number(8, 4)},
                                 {277, 3, 1, number(3, 2)},
                                 {278, 4, 1, number(uint32_t(image.height), 4)},
                                 {279, 4, 1, number(strip, 4)}};
    tags.insert(tags.end(), extra.begin(), extra.end());
    std::stable_sort(tags.begin(), tags.end(),
                     [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
    uint32_t values = directory + 2 + 12 * uint32_t(tags.size()) + 4;
    PutNumber(&file, uint32_t(tags.size()), 2, bigEndian);
    std::vector<uint8_t> after;
    for (const TiffTag& tag : tags) {
        PutNumber(&file, tag.tag, 2, bigEndian);
        PutNumber(&file, tag.type, 2, bigEndian);
        PutNumber(&file, tag.count, 4, bigEndian);
        if (tag.value.size() <= 4) {
            std::vector<uint8_t> inlined = tag.value;
            inlined.resize(4, 0);
            file.insert(file.end(), inlined.begin(), inlined.end());
        } else {
            PutNumber(&file, values + uint32_t(after.size()), 4, bigEndian);
            after.insert(after.end(), tag.value.begin(), tag.value.end());
        }
    }
    PutNumber(&file, 0, 4, bigEndian);
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

HostImage ExpectedFilterResult(const HostImage& source, const ReliefSettings& settings) {
    TestImage colour;
    colour.width = source.width;
    colour.height = source.height;
    size_t count = size_t(source.width) * source.height;
    int32_t channels = source.channels;
    for (size_t p = 0; p < count; ++p)
        for (int k = 0; k < 3; ++k)
            colour.bytes.push_back(source.pixels[p * channels + (channels < 3 ? 0 : k)]);
    TestImage filtered = ReferenceFilter(colour, settings);
    HostImage expected = source;
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* rgb = &filtered.bytes[p * 3];
        if (channels < 3) {
            EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << "grey pixel " << p;
            expected.pixels[p * channels] = rgb[0];
        } else {
            for (int k = 0; k < 3; ++k)
                expected.pixels[p * channels + k] = rgb[k];
        }
    }
    return expected;
}

HostRun RunHost(const std::vector<std::string>& arguments, int terminal) {
    TemporaryFolder folder;
    std::string outPath = folder.directory + "out.txt";
    std::string errPath = folder.directory + "err.txt";
    std::FILE* out = std::fopen(outPath.c_str(), "w+b");
    std::FILE* err = std::fopen(errPath.c_str(), "w+b");
    std::vector<const char*> argv = {"orbelune"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    HostConsole console = {out, err, terminal, nullptr, nullptr};
    HostRun run;
    run.status = RunOrbelune(int(argv.size()), argv.data(), console);
    std::fflush(out);
    std::fflush(err);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

::testing::AssertionResult IsDone(const HostStatus& status) {
    if (StatusIsDone(status))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << status.reason;
}

void SetEnvironmentValue(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

HostImage LoadImageFile(const std::string& path) {
    std::vector<uint8_t> file = ReadFileBytesAt(path);
    DecodedImage decoded;
    EXPECT_TRUE(IsDone(DecodeImage(file, &decoded))) << path;
    return decoded.image;
}

std::string RoamingApplicationDataFolder() {
#if defined(_WIN32)
    wchar_t* roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)))
        return "";
    int size = WideCharToMultiByte(CP_UTF8, 0, roaming, -1, nullptr, 0, nullptr, nullptr);
    std::string folder(size_t(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, roaming, -1, &folder[0], size, nullptr, nullptr);
    CoTaskMemFree(roaming);
    folder.resize(folder.size() - 1);
    return folder;
#else
    return "";
#endif
}

std::string NotAnImageReason() {
    // Every build reads the same formats with the same codecs (the Windows build's system
    // decoders, its last resort, are not named).
    return "not a PNG, JPEG, TIFF, WebP, BMP or TGA image";
}

DecodedImage DecodeOrNone(const std::vector<uint8_t>& file, std::string* reason) {
    DecodedImage decoded{};
    HostStatus read = DecodeImage(file, &decoded);
    if (!StatusIsDone(read)) {
        decoded.format = kImageFormatNone;
        *reason = read.reason;
    }
    return decoded;
}
