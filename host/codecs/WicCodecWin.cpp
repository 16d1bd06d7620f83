// Formats the build's own codecs do not read (GIF, and HEIC or camera RAW where the system has
// the codec) through the Windows Imaging Component: the first frame's pixels, read in bands of
// rows, with no metadata. Every COM object is released before the call returns, so nothing keeps
// a stream (or a file) open.
#include "codecs/WicCodecWin.h"

#include "codecs/ImageFile.h"
#include "system/HostMemory.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <string>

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

HostStatus FailureStatus(HRESULT result) {
    if (result == E_OUTOFMEMORY)
        return OutOfMemoryStatus();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return FailedStatus(std::string("corrupt image (the system's decoder failed with WIC error ") +
                        code + ")");
}

// Frames in these formats are read as 8-bit grey, every other one as 8-bit BGRA.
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

// Samples per pixel and bits per sample of a pixel format, from the system's own description.
void DescribePixelFormat(IWICImagingFactory* factory, const WICPixelFormatGUID& format,
                         UINT* samples, UINT* bits) {
    ComReference<IWICComponentInfo> component;
    ComReference<IWICPixelFormatInfo> info;
    *samples = 0;
    *bits = 0;
    if (FAILED(factory->CreateComponentInfo(format, component.Receive())) ||
        FAILED(component->QueryInterface(IID_IWICPixelFormatInfo,
                                         reinterpret_cast<void**>(info.Receive()))) ||
        FAILED(info->GetBitsPerPixel(bits)) || FAILED(info->GetChannelCount(samples))) {
        *samples = 0;
        *bits = 0;
    }
}

// An open frame 0 of a file in memory, with what the host needs to know about its pixels.
struct OpenedFrame {
    ComReference<IWICImagingFactory> factory;
    ComReference<IWICStream> stream;
    ComReference<IWICBitmapDecoder> decoder;
    ComReference<IWICBitmapFrameDecode> frame;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t channels = 0;      // the layout the host gives it: 1 grey, 3 RGB, 4 RGB with alpha
    int32_t bitsPerSample = 0; // as stored
    int grey = 0;              // 1: read as 8-bit grey, else as 8-bit BGRA
};

int PaletteHasAlpha(OpenedFrame* opened) {
    ComReference<IWICPalette> palette;
    BOOL alpha = FALSE;
    if (FAILED(opened->factory->CreatePalette(palette.Receive())) ||
        FAILED(opened->frame->CopyPalette(palette.pointer)) || FAILED(palette->HasAlpha(&alpha)))
        return 0;
    return alpha ? 1 : 0;
}

// 1 when the decoder the system chose for the file is one for a format the build's own codecs
// read (the system may have its own TGA decoder, say): those files stay with the build's codec.
int DecoderIsForOwnFormat(IWICBitmapDecoder* decoder) {
    ComReference<IWICBitmapDecoderInfo> info;
    UINT length = 0;
    if (FAILED(decoder->GetDecoderInfo(info.Receive())) ||
        FAILED(info->GetFileExtensions(0, nullptr, &length)) || length == 0)
        return 0;
    std::wstring wide(length, L'\0');
    if (FAILED(info->GetFileExtensions(length, &wide[0], &length)))
        return 0;
    // A list such as ".gif", ".tif,.tiff" or ".tga;.tpic".
    std::string extension;
    for (size_t i = 0; i <= wide.size(); ++i) {
        wchar_t c = i < wide.size() ? wide[i] : L'\0';
        if (c == L',' || c == L';' || c == L'\0') {
            if (!extension.empty() && ImageFormatForName("file" + extension) != kImageFormatNone)
                return 1;
            extension.clear();
            if (c == L'\0')
                break;
        } else if (c != L' ') {
            extension += c < 128 ? char(c) : '?';
        }
    }
    return 0;
}

// Opens the first frame with the decoder the system finds for the bytes.
HostStatus OpenFrame(const uint8_t* bytes, size_t size, OpenedFrame* opened) {
    if (size > 0xFFFFFFFFu)
        return FailedStatus("image file too large for the system's decoders");
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(opened->factory.Receive()));
    if (FAILED(result))
        return FailedStatus("the Windows Imaging Component is not available");
    result = opened->factory->CreateStream(opened->stream.Receive());
    if (SUCCEEDED(result))
        result = opened->stream->InitializeFromMemory(const_cast<BYTE*>(bytes), DWORD(size));
    if (SUCCEEDED(result))
        result = opened->factory->CreateDecoderFromStream(opened->stream.pointer, nullptr,
                                                          WICDecodeMetadataCacheOnDemand,
                                                          opened->decoder.Receive());
    if (FAILED(result))
        return FailureStatus(result);
    if (DecoderIsForOwnFormat(opened->decoder.pointer))
        return FailedStatus("left to the build's own codec");
    result = opened->decoder->GetFrame(0, opened->frame.Receive());
    WICPixelFormatGUID stored = {};
    if (SUCCEEDED(result))
        result = opened->frame->GetSize(&opened->width, &opened->height);
    if (SUCCEEDED(result))
        result = opened->frame->GetPixelFormat(&stored);
    if (FAILED(result))
        return FailureStatus(result);
    if (opened->width == 0 || opened->height == 0 || opened->width > 0x7FFFFFFF ||
        opened->height > 0x7FFFFFFF)
        return FailedStatus("corrupt image (size " + std::to_string(opened->width) + " x " +
                            std::to_string(opened->height) + ")");
    UINT samples = 0, bits = 0;
    DescribePixelFormat(opened->factory.pointer, stored, &samples, &bits);
    opened->bitsPerSample = samples > 0 ? int32_t(bits / samples) : 8;
    opened->grey = IsGreyFormat(stored);
    if (opened->grey)
        opened->channels = 1;
    else if (IsIndexedFormat(stored))
        opened->channels = PaletteHasAlpha(opened) ? 4 : 3;
    else
        opened->channels = samples == 2 || samples == 4 ? 4 : 3;
    return DoneStatus();
}

HostStatus ReadPixels(OpenedFrame* opened, HostImage* image) {
    ComReference<IWICFormatConverter> converter;
    HRESULT result = opened->factory->CreateFormatConverter(converter.Receive());
    if (SUCCEEDED(result))
        result = converter->Initialize(
            opened->frame.pointer,
            opened->grey ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat32bppBGRA,
            WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(result))
        return FailureStatus(result);
    size_t samples = opened->grey ? 1 : 4;
    size_t stride = size_t(opened->width) * samples;
    size_t rowBytes = size_t(opened->width) * size_t(opened->channels);
    if (stride > 0x7FFFFFFF / kBandRows)
        return FailedStatus("image too wide for the system's decoders");
    std::vector<uint8_t> band;
    if (!ResizeBytes(&image->pixels, rowBytes * opened->height) ||
        !ResizeBytes(&band, stride * kBandRows))
        return OutOfMemoryStatus();
    for (uint32_t top = 0; top < opened->height; top += kBandRows) {
        uint32_t rows = opened->height - top < kBandRows ? opened->height - top : kBandRows;
        WICRect rect = {0, INT(top), INT(opened->width), INT(rows)};
        result = converter->CopyPixels(&rect, UINT(stride), UINT(stride * rows), band.data());
        if (FAILED(result))
            return FailureStatus(result);
        const uint8_t* from = band.data();
        uint8_t* to = image->pixels.data() + rowBytes * top;
        for (size_t i = 0, count = size_t(opened->width) * rows; i < count; ++i) {
            if (opened->grey) {
                *to++ = *from++;
                continue;
            }
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (opened->channels == 4)
                to[3] = from[3];
            to += opened->channels;
            from += 4;
        }
    }
    image->width = int32_t(opened->width);
    image->height = int32_t(opened->height);
    image->channels = opened->channels;
    return DoneStatus();
}

int IsSystemImage(const uint8_t* bytes, size_t size) {
    ComApartment apartment;
    OpenedFrame opened;
    return StatusIsDone(OpenFrame(bytes, size, &opened));
}

HostStatus ReadSystemHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    ComApartment apartment;
    OpenedFrame opened;
    HostStatus read = OpenFrame(bytes, size, &opened);
    if (!StatusIsDone(read))
        return read;
    *header = ImageHeader{int32_t(opened.width), int32_t(opened.height), opened.channels,
                          opened.bitsPerSample, 1};
    return read;
}

HostStatus LoadSystemImage(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    ComApartment apartment;
    OpenedFrame opened;
    HostStatus loaded = OpenFrame(bytes, size, &opened);
    if (StatusIsDone(loaded))
        loaded = ReadPixels(&opened, &decoded->image);
    if (!StatusIsDone(loaded))
        return loaded;
    decoded->format = kImageFormatSystem;
    decoded->reducedFromSixteenBits = opened.bitsPerSample == 16;
    UINT frames = 0;
    if (SUCCEEDED(opened.decoder->GetFrameCount(&frames)) && frames > 1)
        decoded->notes.push_back("frames after the first dropped (" + std::to_string(frames - 1) +
                                 " of them)");
    return loaded;
}
} // namespace

const ImageCodec g_systemCodec = {kImageFormatSystem, IsSystemImage, ReadSystemHeader,
                                  LoadSystemImage,    nullptr,       0,
                                  0};
