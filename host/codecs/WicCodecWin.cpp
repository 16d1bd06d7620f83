// PNG, JPEG, TIFF and BMP through the Windows Imaging Component, the system's own codecs: pixels
// read and written in bands of rows. The metadata (profile, EXIF, XMP, orientation) is read from
// and written into the file's own bytes, beside the system's codecs. Every COM object is
// released before the call returns, so nothing keeps a stream (or a file) open.
#include "codecs/WicCodecWin.h"
#include "codecs/StbImageCodec.h"

#include "metadata/ExifDirectories.h"
#include "system/HostMemory.h"
#include "metadata/JpegMetadata.h"
#include "metadata/PngMetadata.h"
#include "metadata/TiffMetadata.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Holds one reference and gives it back when it goes out of scope.
template <typename Interface> struct ComReference {
    Interface* pointer = nullptr;
    ComReference() = default;
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    ~ComReference() {
        if (pointer != nullptr)
            pointer->Release();
    }
    Interface** Receive() {
        return &pointer;
    }
    Interface* operator->() const {
        return pointer;
    }
};

// COM on the calling thread for the length of one codec call; a batch calls from its workers.
struct ComApartment {
    HRESULT started;
    ComApartment() : started(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(started))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The rows converted at once: enough to keep the codec's calls few, small beside the image.
constexpr uint32_t kBandRows = 32;

const GUID* ContainerOf(ImageFormat format) {
    switch (format) {
    case kImageFormatPng:
        return &GUID_ContainerFormatPng;
    case kImageFormatJpeg:
        return &GUID_ContainerFormatJpeg;
    case kImageFormatTiff:
        return &GUID_ContainerFormatTiff;
    case kImageFormatBmp:
        return &GUID_ContainerFormatBmp;
    default:
        return nullptr;
    }
}

std::string ErrorCode(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return code;
}

std::string DescribeFailure(ImageFormat format, HRESULT result) {
    if (result == E_OUTOFMEMORY)
        return "out of memory";
    return std::string("corrupt ") + ImageFormatName(format) + " image (WIC error " +
           ErrorCode(result) + ")";
}

int CreateFactory(IWICImagingFactory** factory) {
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(factory)));
}

// How the samples of a pixel format the host reads directly are laid out. Formats outside the
// table are first converted to 32bppBGRA by WIC.
struct SampleLayout {
    const GUID* format;
    int32_t sampleBytes;             // 1 or 2 (16-bit samples, little-endian)
    int32_t samples;                 // per pixel
    int32_t red, green, blue, alpha; // sample index; grey formats name it as red; alpha -1: none
};

const SampleLayout kSampleLayouts[] = {
    {&GUID_WICPixelFormat8bppGray, 1, 1, 0, 0, 0, -1},
    {&GUID_WICPixelFormat16bppGray, 2, 1, 0, 0, 0, -1},
    {&GUID_WICPixelFormat24bppBGR, 1, 3, 2, 1, 0, -1},
    {&GUID_WICPixelFormat24bppRGB, 1, 3, 0, 1, 2, -1},
    {&GUID_WICPixelFormat32bppBGR, 1, 4, 2, 1, 0, -1},
    {&GUID_WICPixelFormat32bppBGRA, 1, 4, 2, 1, 0, 3},
    {&GUID_WICPixelFormat32bppRGBA, 1, 4, 0, 1, 2, 3},
    {&GUID_WICPixelFormat48bppRGB, 2, 3, 0, 1, 2, -1},
    {&GUID_WICPixelFormat48bppBGR, 2, 3, 2, 1, 0, -1},
    {&GUID_WICPixelFormat64bppRGBA, 2, 4, 0, 1, 2, 3},
    {&GUID_WICPixelFormat64bppBGRA, 2, 4, 2, 1, 0, 3},
};

const SampleLayout* SampleLayoutOf(const WICPixelFormatGUID& format) {
    for (const SampleLayout& layout : kSampleLayouts)
        if (IsEqualGUID(format, *layout.format))
            return &layout;
    return nullptr;
}

// An open frame 0 of a file in memory, with what the host needs to know about its pixels.
struct OpenedFrame {
    ComReference<IWICImagingFactory> factory;
    ComReference<IWICStream> stream;
    ComReference<IWICBitmapDecoder> decoder;
    ComReference<IWICBitmapFrameDecode> frame;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t channels = 0;      // the layout the host gives it
    int32_t bitsPerSample = 0; // as stored
    int cmyk = 0;
    const SampleLayout* readAs = nullptr; // the samples as read, directly or converted
    int converted = 0;                    // 1: read through WIC's converter
    int bmpAlpha = 0;                     // 1: a 32-bit BMP's fourth bytes read as alpha
};

int IsGreyFormat(const WICPixelFormatGUID& format) {
    return IsEqualGUID(format, GUID_WICPixelFormatBlackWhite) ||
           IsEqualGUID(format, GUID_WICPixelFormat2bppGray) ||
           IsEqualGUID(format, GUID_WICPixelFormat4bppGray) ||
           IsEqualGUID(format, GUID_WICPixelFormat8bppGray) ||
           IsEqualGUID(format, GUID_WICPixelFormat16bppGray);
}

int IsIndexedFormat(const WICPixelFormatGUID& format) {
    return IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) ||
           IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
           IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) ||
           IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
}

int IsCmykFormat(const WICPixelFormatGUID& format) {
    return IsEqualGUID(format, GUID_WICPixelFormat32bppCMYK) ||
           IsEqualGUID(format, GUID_WICPixelFormat64bppCMYK);
}

// Bits per sample of a pixel format, from the system's own description of it.
int BitsPerSample(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
    ComReference<IWICComponentInfo> component;
    ComReference<IWICPixelFormatInfo> info;
    UINT bits = 0, samples = 0;
    if (FAILED(factory->CreateComponentInfo(format, component.Receive())) ||
        FAILED(component->QueryInterface(IID_IWICPixelFormatInfo,
                                         reinterpret_cast<void**>(info.Receive()))) ||
        FAILED(info->GetBitsPerPixel(&bits)) || FAILED(info->GetChannelCount(&samples)) ||
        samples == 0)
        return 8;
    return int(bits / samples);
}

// PNG keeps grey with alpha, which WIC hands out as colour with alpha: the header says which.
int PngIsGreyWithAlpha(const uint8_t* bytes, size_t size) {
    return size > 25 && std::memcmp(bytes + 12, "IHDR", 4) == 0 && bytes[25] == 4;
}

int PaletteHasAlpha(OpenedFrame* opened) {
    ComReference<IWICPalette> palette;
    BOOL alpha = FALSE;
    if (FAILED(opened->factory->CreatePalette(palette.Receive())) ||
        FAILED(opened->frame->CopyPalette(palette.pointer)) || FAILED(palette->HasAlpha(&alpha)))
        return 0;
    return alpha ? 1 : 0;
}

// The host's layout for the frame, and how its samples are read.
void ChooseLayout(OpenedFrame* opened, ImageFormat format, const uint8_t* bytes, size_t size,
                  const WICPixelFormatGUID& stored) {
    opened->bitsPerSample = BitsPerSample(opened->factory.pointer, stored);
    opened->cmyk = IsCmykFormat(stored);
    opened->readAs = SampleLayoutOf(stored);
    // A 32-bit BMP keeps alpha in its fourth bytes, which WIC calls unused: the host reads them
    // as alpha, as it always has (all of them zero means opaque).
    opened->bmpAlpha =
        format == kImageFormatBmp && IsEqualGUID(stored, GUID_WICPixelFormat32bppBGR);
    if (opened->bmpAlpha)
        opened->readAs = SampleLayoutOf(GUID_WICPixelFormat32bppBGRA);
    opened->converted = opened->readAs == nullptr;
    if (opened->converted)
        opened->readAs = SampleLayoutOf(IsGreyFormat(stored) ? GUID_WICPixelFormat8bppGray
                                                             : GUID_WICPixelFormat32bppBGRA);
    if (IsGreyFormat(stored))
        opened->channels = 1;
    else if (format == kImageFormatPng && PngIsGreyWithAlpha(bytes, size))
        opened->channels = 2;
    else if (IsIndexedFormat(stored))
        opened->channels = PaletteHasAlpha(opened) ? 4 : 3;
    else if (opened->converted)
        opened->channels = 3;
    else
        opened->channels = opened->readAs->alpha >= 0 ? 4 : 3;
}

uint32_t BigEndian32(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           bytes[3];
}

// A PNG's IHDR: size, layout and depth, read from the bytes. WIC refuses sizes it will not
// decode before telling them, and the host must refuse them by their size.
int ReadPngIhdr(const uint8_t* bytes, size_t size, ImageHeader* header) {
    if (size < 33 || BigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return 0;
    uint32_t width = BigEndian32(bytes + 16), height = BigEndian32(bytes + 20);
    int32_t depth = bytes[24], colour = bytes[25];
    const int32_t channelsByColour[7] = {1, 0, 3, 3, 2, 0, 4};
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || colour > 6 ||
        channelsByColour[colour] == 0)
        return 0;
    int32_t channels = channelsByColour[colour];
    *header = ImageHeader{int32_t(width), int32_t(height), channels, depth,
                          PngChunksOrientation(bytes, size)};
    return 1;
}

// What is wrong with a file WIC would not open, or might open and fill with made-up pixels:
// a PNG's chunks or a JPEG's segments that run past the end, a BMP shorter than it states.
// Empty when its structure is whole.
std::string DescribeCutFile(ImageFormat format, const uint8_t* bytes, size_t size) {
    std::string truncated = std::string("truncated ") + ImageFormatName(format) + " image";
    if (format == kImageFormatPng) {
        int sawData = 0;
        for (size_t at = 8; at + 8 <= size;) {
            uint32_t length = BigEndian32(bytes + at);
            if (length > size || at + 12 + size_t(length) > size)
                return truncated;
            if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0)
                sawData = 1;
            if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
                return sawData ? "" : "corrupt PNG image (no IDAT)";
            at += 12 + size_t(length);
        }
        return truncated;
    }
    if (format == kImageFormatJpeg) {
        // Markers with a length up to the scan, then the entropy-coded data up to the next
        // marker, until the end of the image.
        size_t at = 2;
        while (at + 1 < size) {
            if (bytes[at] != 0xFF)
                return "corrupt JPEG image (no marker where one belongs)";
            uint8_t marker = bytes[at + 1];
            at += 2;
            if (marker == 0xFF) {
                at -= 1;
                continue;
            }
            if (marker == 0xD9)
                return "";
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue;
            if (at + 2 > size)
                return truncated;
            size_t length = (size_t(bytes[at]) << 8) | bytes[at + 1];
            if (length < 2 || at + length > size)
                return truncated;
            at += length;
            if (marker != 0xDA)
                continue;
            while (at + 1 < size && !(bytes[at] == 0xFF && bytes[at + 1] != 0 &&
                                      !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7)))
                at += 1;
        }
        return truncated;
    }
    if (format == kImageFormatBmp) {
        if (size < 6)
            return truncated;
        uint32_t stated = uint32_t(bytes[2]) | (uint32_t(bytes[3]) << 8) |
                          (uint32_t(bytes[4]) << 16) | (uint32_t(bytes[5]) << 24);
        return size < stated ? truncated : "";
    }
    return "";
}

std::string DescribeOpenFailure(ImageFormat format, const uint8_t* bytes, size_t size,
                                HRESULT result) {
    // Decoded samples stay below 2 GiB, as the host has always required.
    ImageHeader stated;
    if (format == kImageFormatPng && ReadPngIhdr(bytes, size, &stated) &&
        uint64_t(stated.width) * uint64_t(stated.height) * 4 > 0x7FFFFFFFu)
        return "PNG image too large to decode, or corrupt";
    std::string cut = DescribeCutFile(format, bytes, size);
    return cut.empty() ? DescribeFailure(format, result) : cut;
}

int OpenFrame(ImageFormat format, const uint8_t* bytes, size_t size, OpenedFrame* opened,
              std::string* reason) {
    if (size > 0xFFFFFFFFu) {
        *reason = std::string(ImageFormatName(format)) + " file too large";
        return 0;
    }
    if (!CreateFactory(opened->factory.Receive())) {
        *reason = "the Windows Imaging Component is not available";
        return 0;
    }
    HRESULT result = opened->factory->CreateStream(opened->stream.Receive());
    if (SUCCEEDED(result))
        result = opened->stream->InitializeFromMemory(const_cast<BYTE*>(bytes), DWORD(size));
    if (SUCCEEDED(result))
        result = opened->factory->CreateDecoder(*ContainerOf(format), nullptr,
                                                opened->decoder.Receive());
    if (SUCCEEDED(result))
        result = opened->decoder->Initialize(opened->stream.pointer, WICDecodeMetadataCacheOnLoad);
    if (SUCCEEDED(result))
        result = opened->decoder->GetFrame(0, opened->frame.Receive());
    WICPixelFormatGUID stored = {};
    if (SUCCEEDED(result))
        result = opened->frame->GetSize(&opened->width, &opened->height);
    if (SUCCEEDED(result))
        result = opened->frame->GetPixelFormat(&stored);
    if (FAILED(result)) {
        *reason = DescribeOpenFailure(format, bytes, size, result);
        return 0;
    }
    if (opened->width == 0 || opened->height == 0 || opened->width > 0x7FFFFFFF ||
        opened->height > 0x7FFFFFFF) {
        *reason = std::string("corrupt ") + ImageFormatName(format) + " image (size " +
                  std::to_string(opened->width) + " x " + std::to_string(opened->height) + ")";
        return 0;
    }
    ChooseLayout(opened, format, bytes, size, stored);
    return 1;
}

// The orientation the file states: PNG's and JPEG's EXIF, TIFF's tag.
int32_t ReadOrientation(ImageFormat format, const uint8_t* bytes, size_t size) {
    if (format == kImageFormatPng)
        return PngChunksOrientation(bytes, size);
    if (format == kImageFormatJpeg)
        return JpegSegmentsOrientation(ListJpegMetadataSegments(bytes, size));
    return format == kImageFormatTiff ? TiffTagsOrientation(bytes, size) : 1;
}

uint8_t SampleAt(const uint8_t* pixel, const SampleLayout& layout, int32_t index) {
    if (layout.sampleBytes == 1)
        return pixel[index];
    const uint8_t* sample = pixel + 2 * index;
    return ReduceSampleTo8Bits(uint16_t(sample[0] | (sample[1] << 8)));
}

// One band of rows, as read, into the host's layout.
void PackBand(const OpenedFrame& opened, const uint8_t* band, uint32_t rows, uint8_t* target) {
    const SampleLayout& layout = *opened.readAs;
    size_t pixels = size_t(opened.width) * rows;
    size_t pixelBytes = size_t(layout.sampleBytes) * size_t(layout.samples);
    int32_t channels = opened.channels;
    for (size_t i = 0; i < pixels; ++i, band += pixelBytes, target += channels) {
        target[0] = SampleAt(band, layout, layout.red);
        if (channels >= 3) {
            target[1] = SampleAt(band, layout, layout.green);
            target[2] = SampleAt(band, layout, layout.blue);
        }
        if (channels == 2 || channels == 4)
            target[channels - 1] = layout.alpha >= 0 ? SampleAt(band, layout, layout.alpha) : 255;
    }
}

int ReadPixels(OpenedFrame* opened, ImageFormat format, HostImage* image, std::string* reason) {
    ComReference<IWICFormatConverter> converter;
    IWICBitmapSource* source = opened->frame.pointer;
    if (opened->converted) {
        HRESULT result = opened->factory->CreateFormatConverter(converter.Receive());
        if (SUCCEEDED(result))
            result = converter->Initialize(opened->frame.pointer, *opened->readAs->format,
                                           WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom);
        if (FAILED(result)) {
            *reason = opened->cmyk ? std::string("CMYK ") + ImageFormatName(format) +
                                         " image this system cannot convert to RGB"
                                   : DescribeFailure(format, result);
            return 0;
        }
        source = converter.pointer;
    }
    size_t stride = size_t(opened->width) * size_t(opened->readAs->sampleBytes) *
                    size_t(opened->readAs->samples);
    size_t rowBytes = size_t(opened->width) * size_t(opened->channels);
    if (stride > 0x7FFFFFFF / kBandRows) {
        *reason = std::string(ImageFormatName(format)) + " image too wide";
        return 0;
    }
    std::vector<uint8_t> band;
    if (!ResizeBytes(&image->pixels, rowBytes * opened->height) ||
        !ResizeBytes(&band, stride * kBandRows)) {
        *reason = "out of memory";
        return 0;
    }
    for (uint32_t top = 0; top < opened->height; top += kBandRows) {
        uint32_t rows = opened->height - top < kBandRows ? opened->height - top : kBandRows;
        WICRect rect = {0, INT(top), INT(opened->width), INT(rows)};
        HRESULT result = source->CopyPixels(&rect, UINT(stride), UINT(stride * rows), band.data());
        if (FAILED(result)) {
            *reason = DescribeFailure(format, result);
            return 0;
        }
        PackBand(*opened, band.data(), rows, image->pixels.data() + rowBytes * top);
    }
    if (opened->bmpAlpha) {
        size_t count = size_t(opened->width) * opened->height;
        int anyAlpha = 0;
        for (size_t i = 0; i < count && !anyAlpha; ++i)
            anyAlpha = image->pixels[i * 4 + 3] != 0;
        for (size_t i = 0; i < count && !anyAlpha; ++i)
            image->pixels[i * 4 + 3] = 255;
    }
    image->width = int32_t(opened->width);
    image->height = int32_t(opened->height);
    image->channels = opened->channels;
    return 1;
}

// The metadata blobs and the orientation, from the file's bytes. 0 when memory cannot be had.
int ReadMetadata(ImageFormat format, const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    if (format == kImageFormatPng)
        return ReadPngMetadataChunks(bytes, size, decoded);
    if (format == kImageFormatTiff) {
        if (!ReadTiffMetadataTags(bytes, size, decoded))
            return 0;
        ReadTiffExif(bytes, size, decoded);
        return 1;
    }
    if (format == kImageFormatJpeg) {
        try {
            ReadJpegMetadataSegments(ListJpegMetadataSegments(bytes, size), decoded);
        } catch (...) {
            return 0;
        }
        return 1;
    }
    return 1;
}

int ReadHeaderWithWic(ImageFormat format, const uint8_t* bytes, size_t size, ImageHeader* header,
                      std::string* reason) {
    ComApartment apartment;
    OpenedFrame opened;
    if (!OpenFrame(format, bytes, size, &opened, reason)) {
        // WIC will not even open a PNG whose size it will not decode; its header still tells.
        return format == kImageFormatPng && ReadPngIhdr(bytes, size, header);
    }
    *header = ImageHeader{int32_t(opened.width), int32_t(opened.height), opened.channels,
                          opened.bitsPerSample, ReadOrientation(format, bytes, size)};
    return 1;
}

int LoadWithWic(ImageFormat format, const uint8_t* bytes, size_t size, DecodedImage* decoded,
                std::string* reason) {
    std::string cut = DescribeCutFile(format, bytes, size);
    if (!cut.empty()) {
        *reason = cut;
        return 0;
    }
    ComApartment apartment;
    OpenedFrame opened;
    if (!OpenFrame(format, bytes, size, &opened, reason) ||
        !ReadPixels(&opened, format, &decoded->image, reason))
        return 0;
    if (!ReadMetadata(format, bytes, size, decoded)) {
        *reason = "out of memory";
        return 0;
    }
    decoded->format = format;
    decoded->reducedFromSixteenBits = opened.bitsPerSample == 16;
    if (opened.cmyk) {
        decoded->notes.push_back("CMYK converted to RGB");
        // A CMYK profile describes the inks, not the RGB values made from them.
        if (!decoded->metadata.blobs[kMetadataIccProfile].empty()) {
            decoded->metadata.blobs[kMetadataIccProfile].clear();
            decoded->notes.push_back("its CMYK ICC profile dropped (it cannot describe RGB)");
        }
    }
    return 1;
}

// The WIC format the host asks an encoder for: grey stays grey (BMP has no grey), alpha is kept
// where the format holds it.
WICPixelFormatGUID WantedEncoderFormat(ImageFormat format, int32_t channels) {
    int keepsAlpha = format != kImageFormatJpeg && (channels == 2 || channels == 4);
    int grey = format != kImageFormatBmp && (channels == 1 || (channels == 2 && !keepsAlpha));
    if (grey)
        return GUID_WICPixelFormat8bppGray;
    // BMP's encoder takes 32 bits as 32bppBGR, whose fourth bytes carry the alpha.
    if (keepsAlpha)
        return format == kImageFormatBmp ? GUID_WICPixelFormat32bppBGR
                                         : GUID_WICPixelFormat32bppBGRA;
    return GUID_WICPixelFormat24bppBGR;
}

// The host's rows packed into the 8-bit samples the encoder takes.
void PackRowsForEncoder(const HostImage& image, const SampleLayout& layout, uint32_t top,
                        uint32_t rows, uint8_t* band) {
    size_t pixels = size_t(image.width) * rows;
    int32_t channels = image.channels;
    const uint8_t* source = image.pixels.data() + size_t(image.width) * channels * top;
    for (size_t i = 0; i < pixels; ++i, source += channels, band += layout.samples) {
        uint8_t grey = source[0];
        band[layout.red] = grey;
        if (layout.samples == 1)
            continue;
        band[layout.green] = channels >= 3 ? source[1] : grey;
        band[layout.blue] = channels >= 3 ? source[2] : grey;
        // A format's unused fourth byte (32bppBGR, as BMP takes it) carries the alpha too.
        if (layout.samples == 4)
            band[3] = channels == 2 || channels == 4 ? source[channels - 1] : 255;
    }
}

// The encoder options a format takes from the host's settings.
void WriteEncoderOptions(ImageFormat format, const EncoderSettings& settings, IPropertyBag2* bag) {
    PROPBAG2 option = {};
    VARIANT value;
    VariantInit(&value);
    if (format == kImageFormatJpeg) {
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        value.vt = VT_R4;
        value.fltVal = float(settings.quality) / 100.0f;
        bag->Write(1, &option, &value);
    } else if (format == kImageFormatTiff) {
        option.pstrName = const_cast<LPOLESTR>(L"TiffCompressionMethod");
        value.vt = VT_UI1;
        value.bVal = WICTiffCompressionZIP;
        bag->Write(1, &option, &value);
    }
}

int IsPng(const uint8_t* bytes, size_t size);
int IsJpeg(const uint8_t* bytes, size_t size);

// The encoded file, with the metadata put into its bytes (the system's encoders are given none).
// 0 with the reason when that cannot be done.
int FinishEncodedFile(ImageFormat format, const uint8_t* encoded, size_t size,
                      const ImageMetadata& metadata, const EncoderSettings& settings,
                      std::vector<uint8_t>* file, std::vector<std::string>* notes,
                      std::string* reason) {
    *reason = "out of memory";
    int any = metadata.orientation != 1;
    for (const std::vector<uint8_t>& blob : metadata.blobs)
        any |= !blob.empty();
    if (any && format == kImageFormatTiff) {
        // EXIF goes into the file's own directories. The system's encoder picks the file's byte
        // order; the file is turned to the EXIF block's where it can be (one directory and
        // nothing it points to, under 4 GB), so that every value keeps its bytes. Where it
        // cannot, the file stays as it is and the EXIF entries are turned to its order as they
        // are added: each number keeps its value, a value of undefined bytes its bytes.
        ExifDirectories exif;
        int carriesExif = ExifForTiff(metadata.blobs[kMetadataExif], &exif, notes);
        if (!AddTiffMetadataTags(encoded, size, metadata, file, reason))
            return 0;
        *reason = "out of memory";
        try {
            if (carriesExif)
                ConvertTiffFileByteOrder(file, exif.bigEndian);
        } catch (...) {
            return 0;
        }
        if (carriesExif && !AddExifDirectories(file, exif))
            notes->push_back("EXIF dropped (the TIFF file cannot hold more)");
        return 1;
    }
    if (any && format == kImageFormatPng && !IsPng(encoded, size)) {
        *reason = "the encoder's bytes are no PNG file";
        return 0;
    }
    if (any && format == kImageFormatJpeg && !IsJpeg(encoded, size)) {
        *reason = "the encoder's bytes are no JPEG file";
        return 0;
    }
    if (any && format == kImageFormatPng)
        return SplicePngMetadata(encoded, size, metadata, settings.compression, file, notes);
    if (any && format == kImageFormatJpeg) {
        std::vector<JpegSegmentBytes> segments;
        return MakeJpegMetadataSegments(metadata, &segments, notes) &&
               SpliceJpegSegments(encoded, size, segments, file);
    }
    if (!ResizeBytes(file, size))
        return 0;
    if (size > 0)
        std::memcpy(file->data(), encoded, size);
    return 1;
}

int CopyStreamBytes(IStream* memory, ImageFormat format, const ImageMetadata& metadata,
                    const EncoderSettings& settings, std::vector<uint8_t>* file,
                    std::vector<std::string>* notes, std::string* reason) {
    STATSTG status;
    HGLOBAL global = nullptr;
    *reason = "out of memory";
    if (FAILED(memory->Stat(&status, STATFLAG_NONAME)) ||
        FAILED(GetHGlobalFromStream(memory, &global)))
        return 0;
    size_t size = size_t(status.cbSize.QuadPart);
    void* bytes = GlobalLock(global);
    if (bytes == nullptr)
        return 0;
    int copied = FinishEncodedFile(format, static_cast<const uint8_t*>(bytes), size, metadata,
                                   settings, file, notes, reason);
    GlobalUnlock(global);
    return copied;
}

int SaveWithWic(ImageFormat format, const HostImage& image, const ImageMetadata& metadata,
                const EncoderSettings& settings, std::vector<uint8_t>* file,
                std::vector<std::string>* notes, std::string* reason) {
    ComApartment apartment;
    file->clear();
    ComReference<IWICImagingFactory> factory;
    if (!CreateFactory(factory.Receive())) {
        *reason = "the Windows Imaging Component is not available";
        return 0;
    }
    ComReference<IStream> memory;
    ComReference<IWICBitmapEncoder> encoder;
    ComReference<IWICBitmapFrameEncode> frame;
    ComReference<IPropertyBag2> options;
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, memory.Receive());
    if (SUCCEEDED(result))
        result = factory->CreateEncoder(*ContainerOf(format), nullptr, encoder.Receive());
    if (SUCCEEDED(result))
        result = encoder->Initialize(memory.pointer, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result))
        result = encoder->CreateNewFrame(frame.Receive(), options.Receive());
    if (SUCCEEDED(result)) {
        if (options.pointer != nullptr)
            WriteEncoderOptions(format, settings, options.pointer);
        result = frame->Initialize(options.pointer);
    }
    if (SUCCEEDED(result))
        result = frame->SetSize(UINT(image.width), UINT(image.height));
    // The encoder may answer with another format; any 8-bit one the host can pack will do.
    WICPixelFormatGUID given = WantedEncoderFormat(format, image.channels);
    if (SUCCEEDED(result))
        result = frame->SetPixelFormat(&given);
    const SampleLayout* layout = SampleLayoutOf(given);
    if (SUCCEEDED(result) && (layout == nullptr || layout->sampleBytes != 1))
        result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    size_t stride = layout != nullptr ? size_t(image.width) * size_t(layout->samples) : 0;
    std::vector<uint8_t> band;
    if (SUCCEEDED(result) &&
        (stride > 0x7FFFFFFF / kBandRows || !ResizeBytes(&band, stride * kBandRows))) {
        *reason = "out of memory";
        return 0;
    }
    for (uint32_t top = 0; SUCCEEDED(result) && top < uint32_t(image.height); top += kBandRows) {
        uint32_t rows =
            uint32_t(image.height) - top < kBandRows ? uint32_t(image.height) - top : kBandRows;
        PackRowsForEncoder(image, *layout, top, rows, band.data());
        result = frame->WritePixels(rows, UINT(stride), UINT(stride * rows), band.data());
    }
    if (SUCCEEDED(result))
        result = frame->Commit();
    if (SUCCEEDED(result))
        result = encoder->Commit();
    if (FAILED(result)) {
        *reason = result == E_OUTOFMEMORY
                      ? std::string("out of memory")
                      : std::string("cannot encode the ") + ImageFormatName(format) +
                            " image (WIC error " + ErrorCode(result) + ")";
        return 0;
    }
    if (!CopyStreamBytes(memory.pointer, format, metadata, settings, file, notes, reason)) {
        file->clear();
        return 0;
    }
    return 1;
}

int IsPng(const uint8_t* bytes, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(bytes, signature, 8) == 0;
}

int IsJpeg(const uint8_t* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

int IsTiff(const uint8_t* bytes, size_t size) {
    return size >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                         (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

int IsBmp(const uint8_t* bytes, size_t size) {
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

template <ImageFormat format>
int ReadWicHeader(const uint8_t* bytes, size_t size, ImageHeader* header, std::string* reason) {
    return ReadHeaderWithWic(format, bytes, size, header, reason);
}

template <ImageFormat format>
int LoadWic(const uint8_t* bytes, size_t size, DecodedImage* decoded, std::string* reason) {
    return LoadWithWic(format, bytes, size, decoded, reason);
}

template <ImageFormat format>
int SaveWic(const HostImage& image, const ImageMetadata& metadata, const EncoderSettings& settings,
            std::vector<uint8_t>* file, std::vector<std::string>* notes, std::string* reason) {
    return SaveWithWic(format, image, metadata, settings, file, notes, reason);
}

// The system's PNG encoder has no grey with alpha; stb's keeps that layout as it always has.
int SaveWicPng(const HostImage& image, const ImageMetadata& metadata,
               const EncoderSettings& settings, std::vector<uint8_t>* file,
               std::vector<std::string>* notes, std::string* reason) {
    if (image.channels != 2)
        return SaveWithWic(kImageFormatPng, image, metadata, settings, file, notes, reason);
    int any = 0;
    for (const std::vector<uint8_t>& blob : metadata.blobs)
        any |= !blob.empty();
    if (!any)
        return SaveWithStb(kImageFormatPng, image, settings, file, reason);
    std::vector<uint8_t> encoded;
    if (!SaveWithStb(kImageFormatPng, image, settings, &encoded, reason))
        return 0;
    if (!FinishEncodedFile(kImageFormatPng, encoded.data(), encoded.size(), metadata, settings,
                           file, notes, reason)) {
        file->clear();
        return 0;
    }
    return 1;
}

constexpr uint32_t kHoldsAll =
    (1u << kMetadataIccProfile) | (1u << kMetadataExif) | (1u << kMetadataXmp);
} // namespace

const ImageCodec g_wicPngCodec = {
    kImageFormatPng, IsPng, ReadWicHeader<kImageFormatPng>, LoadWic<kImageFormatPng>, SaveWicPng,
    kHoldsAll,       1};
const ImageCodec g_wicJpegCodec = {kImageFormatJpeg,
                                   IsJpeg,
                                   ReadWicHeader<kImageFormatJpeg>,
                                   LoadWic<kImageFormatJpeg>,
                                   SaveWic<kImageFormatJpeg>,
                                   kHoldsAll,
                                   1};
const ImageCodec g_wicTiffCodec = {kImageFormatTiff,
                                   IsTiff,
                                   ReadWicHeader<kImageFormatTiff>,
                                   LoadWic<kImageFormatTiff>,
                                   SaveWic<kImageFormatTiff>,
                                   kHoldsAll,
                                   1};
const ImageCodec g_wicBmpCodec = {kImageFormatBmp,
                                  IsBmp,
                                  ReadWicHeader<kImageFormatBmp>,
                                  LoadWic<kImageFormatBmp>,
                                  SaveWic<kImageFormatBmp>,
                                  0,
                                  0};
