// The codec libraries, the same in every build, on the variants real files come in (palette,
// 1-bit, transparency keys and interlacing in PNG; progressive, grey and CMYK JPEG; 16-bit,
// bilevel, palette and tiled TIFF; lossless WebP) and on bad input: truncated and damaged files
// of every format, headers that claim huge sizes, damaged or oversized metadata. Fixtures are
// written here, with the libraries' own encoders where the host's encoders do not write such
// files.
#include "ExifFixture.h"
#include "HostTestSupport.h"
#include "bytes/TiffStructure.h"
#include "codecs/ImageCodec.h"
#include "metadata/ExifOrientation.h"
#include "metadata/ImageOrientation.h"
#include "metadata/JpegMarkers.h"
#include "metadata/Md5.h"
#include "support/TestSupport.h"
#include "system/HostMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <thread>

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

namespace {
// Encodes an image that carries no metadata and returns the file's bytes. The notes SaveImage
// gives are dropped, and a failed save is recorded by EXPECT_TRUE without stopping the test, so
// the caller then works on whatever the buffer holds.
std::vector<uint8_t> Save(const HostImage& image, ImageFormat format,
                          EncoderSettings settings = kDefaultEncoderSettings) {
    // Value initialisation leaves the orientation 0, which is no EXIF orientation (these run from
    // 1 to 8), so it is set to 1, upright.
    ImageMetadata none{};
    none.orientation = 1;
    std::vector<uint8_t> file;
    std::vector<std::string> notes;
    EXPECT_TRUE(IsDone(SaveImage(image, none, format, settings, &file, &notes)));
    return file;
}

// A JPEG written by libjpeg itself: any colour space, progressive or not, extra segments.
struct JpegErrorJump {
    // The manager has to stay the first member. libjpeg knows a jpeg_error_mgr pointer and nothing
    // more, and JumpOnError casts that pointer back to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// libjpeg's own error_exit ends the process, and a replacement must not return to the library.
// Jumping back to the setjmp in WriteJpeg turns a libjpeg error into an empty result. The jump is
// valid only while WriteJpeg is still running.
void JumpOnError(j_common_ptr codec) {
    std::longjmp(reinterpret_cast<JpegErrorJump*>(codec->err)->escape, 1);
}

// An application segment or comment: the full marker code, such as JPEG_APP0 + 2 or JPEG_COM, and
// the payload without marker and length, which libjpeg adds. One segment holds at most 65533 bytes
// of payload.
struct JpegSegment {
    int marker;
    std::vector<uint8_t> data;
};

// Samples are interleaved rows without padding, so at least width x height x components bytes are
// needed. Segments are written in the order given, ahead of the image data. A quality of 95 keeps
// the loss small enough for the tolerances the tests allow.
std::vector<uint8_t> WriteJpeg(int32_t width, int32_t height, int components, J_COLOR_SPACE space,
                               int progressive, const std::vector<uint8_t>& samples,
                               const std::vector<JpegSegment>& segments = {}) {
    jpeg_compress_struct codec;
    JpegErrorJump errors;
    // The error manager is set before jpeg_create_compress, because creating the codec can itself
    // raise an error and would then call through this pointer.
    codec.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOnError;
    // A null buffer and a zero size tell jpeg_mem_dest to allocate the output itself and to grow
    // it as needed. The memory comes from malloc and belongs to the caller.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> file;
    if (setjmp(errors.escape) == 0) {
        jpeg_create_compress(&codec);
        jpeg_mem_dest(&codec, &buffer, &size);
        codec.image_width = JDIMENSION(width);
        codec.image_height = JDIMENSION(height);
        codec.input_components = components;
        codec.in_color_space = space;
        // jpeg_set_defaults reads in_color_space and picks the stored colour space from it: RGB
        // becomes YCbCr with halved chroma, grey and CMYK stay as they are. So the input fields
        // come before it, and the quality and the progression, which it would reset, come after.
        jpeg_set_defaults(&codec);
        jpeg_set_quality(&codec, 95, TRUE);
        // A progressive file has the frame marker 0xFFC2 in place of baseline's 0xFFC0. The tests
        // that patch frame headers search for these bytes. The scan script depends on the stored
        // colour space, which the defaults have chosen by now.
        if (progressive)
            jpeg_simple_progression(&codec);
        jpeg_start_compress(&codec, TRUE);
        // libjpeg accepts extra markers between jpeg_start_compress and the first scanline, and
        // raises an error at other times.
        for (const JpegSegment& segment : segments)
            jpeg_write_marker(&codec, segment.marker, segment.data.data(),
                              unsigned(segment.data.size()));
        size_t stride = size_t(width) * size_t(components);
        // jpeg_write_scanlines advances next_scanline itself, so it serves as the loop counter.
        // The const_cast is needed because the interface takes writable rows, though the
        // compressor just reads them.
        while (codec.next_scanline < codec.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(samples.data() + codec.next_scanline * stride);
            jpeg_write_scanlines(&codec, &row, 1);
        }
        // The memory destination stores the final buffer address and size when compression
        // finishes, so the copy has to follow this call.
        jpeg_finish_compress(&codec);
        file.assign(buffer, buffer + size);
    }
    // Both paths arrive here, after success and after a jump. Destroying the codec frees its own
    // pools but not the output buffer, which needs its own free.
    jpeg_destroy_compress(&codec);
    std::free(buffer);
    return file;
}

// A TIFF written by libtiff itself, in whatever layout the fields ask for.
struct TiffFields {
    // The tests fill this struct by position, so the order of its members matters: {5, 3, 3, 16,
    // PHOTOMETRIC_RGB, 0, {}} is 5 x 3 pixels of three 16-bit samples, in strips, without a
    // palette. Members left out take their defaults: straight alpha, unsigned integers, no
    // compression.
    uint32_t width, height;
    uint16_t samples, bits, photometric;
    // 1 stores the image in 16 x 16 tiles, 0 in strips of two rows.
    int tiled;
    std::vector<uint16_t> palette;               // red, green and blue maps one after the other
    uint16_t extraKind = EXTRASAMPLE_UNASSALPHA; // of the alpha of 2 or 4 samples
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
};

// Data holds the rows one after another, each starting on a whole byte, with samples of several
// bytes in the host's byte order. The file goes to disk through libtiff's ordinary interface and
// is read back once it is closed.
std::vector<uint8_t> WriteTiff(const TiffFields& fields, const std::vector<uint8_t>& data) {
    TemporaryFolder folder;
    std::string path = folder.directory + "fixture.tif";
    // Plain "w" writes in the host's byte order, so 16-bit samples go into the file as they lie in
    // memory, and a test may read its own input back with memcpy.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, fields.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, fields.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, fields.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fields.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fields.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The fourth sample beside RGB, or the second beside grey, is an extra one to TIFF, and this
    // tag says whether it is straight or premultiplied alpha. The call is variadic, so the count
    // needs its exact type.
    if (fields.samples == 2 || fields.samples == 4)
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &fields.extraKind);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, fields.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, fields.compression);
    // The WebP settings are known to libtiff only once that compression is chosen, so this line
    // has to follow the one above it. Without it WebP is lossy, and the pixel for pixel comparison
    // could not hold.
    if (fields.compression == COMPRESSION_WEBP)
        TIFFSetField(tiff, TIFFTAG_WEBP_LOSSLESS, 1);
    if (!fields.palette.empty()) {
        // The three maps lie end to end, each with 2 to the power of the bit depth entries: 768
        // values at 8 bits give 256 a map, so green starts at 256 and blue at 512. libtiff reads
        // that many from each pointer, so a shorter palette would be read past its end.
        size_t entries = fields.palette.size() / 3;
        std::vector<uint16_t> maps = fields.palette;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, maps.data(), maps.data() + entries,
                     maps.data() + 2 * entries);
    }
    // Bits are rounded up to whole bytes for each row: nine 1-bit pixels take (9 + 7) / 8 = 2
    // bytes, five RGB pixels of 16 bits take (240 + 7) / 8 = 30.
    size_t stride = (size_t(fields.width) * fields.samples * fields.bits + 7) / 8;
    if (fields.tiled) {
        // TIFF asks for tile sides that are multiples of 16, so this is the smallest tile. Both
        // sides must be set before TIFFTileSize can work out the buffer.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)), 0);
        // Bytes of one pixel, 3 for 8-bit RGB. The copy below moves whole pixels, so a tiled
        // fixture needs pixels that fill whole bytes.
        size_t pixel = size_t(fields.samples) * fields.bits / 8;
        // 21 x 18 pixels take four tiles, at 0,0 and 16,0 and 0,16 and 16,16. The right-hand ones
        // hold 5 columns of the image and the lower ones 2 rows.
        for (uint32_t ty = 0; ty < fields.height; ty += 16) {
            for (uint32_t tx = 0; tx < fields.width; tx += 16) {
                // An edge tile is written at full size, so clearing the buffer keeps pixels of the
                // tile before out of its padding. The two inner loops stop at the image's edge for
                // the same tiles, so as not to read past the data.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = 0; y < 16 && ty + y < fields.height; ++y)
                    for (uint32_t x = 0; x < 16 && tx + x < fields.width; ++x)
                        std::memcpy(&tile[(size_t(y) * 16 + x) * pixel],
                                    &data[(ty + y) * stride + (tx + x) * pixel], pixel);
                TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        // Two rows a strip make taller fixtures span several strips: 18 rows give 9. The size has
        // to be set before the first row is written.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
        std::vector<uint8_t> row(stride);
        for (uint32_t y = 0; y < fields.height; ++y) {
            // libtiff takes a writable row and may change it while encoding, so it is handed a
            // copy and the caller's samples stay as they were.
            std::memcpy(row.data(), &data[y * stride], stride);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    // The directory goes into the file on closing, so the bytes read back are complete only after
    // this call.
    TIFFClose(tiff);
    return ReadFileBytesAt(path);
}

// Every cut of a file short of its whole length fails with a reason that names the format.
void ExpectCutsFail(const std::vector<uint8_t>& file, ImageFormat format) {
    // The name is the one the failure reasons use, so the prefixes compared below follow
    // ImageFormatName.
    std::string name = ImageFormatName(format);
    // Gives at most 29 cuts whatever the size: 600 bytes give a step of 21 and cuts at 0, 21 and
    // so on up to 588. The added 1 keeps the step above zero for files shorter than 29 bytes.
    size_t step = file.size() / 29 + 1;
    for (size_t length = 0; length < file.size(); length += step) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(length));
        std::string reason;
        DecodedImage decoded = DecodeOrNone(cut, &reason);
        EXPECT_EQ(decoded.format, kImageFormatNone) << name << " cut to " << length;
        // A prefix is compared, because the reasons may go on with details. A cut too short for
        // the format to be recognised, the empty one among them, may instead be reported as no
        // image at all.
        int named = reason.find("truncated " + name + " image") == 0 ||
                    reason.find("corrupt " + name + " image") == 0 || reason == NotAnImageReason();
        EXPECT_TRUE(named) << name << " cut to " << length << ": " << reason;
    }
}
} // namespace

TEST(NativeCodecsTest, PngVariantsDecodeAsTheirPixelsSay) {
    // A palette of three colours, the second half transparent: RGB with alpha.
    std::vector<uint8_t> palette = {10, 20, 30, 200, 100, 50, 0, 255, 7};
    // Two rows of four palette indices, each after its filter byte 0 for no filter: 0 1 2 1, then
    // 2 2 0 1.
    std::vector<uint8_t> rows = {0, 0, 1, 2, 1, 0, 2, 2, 0, 1};
    // Colour type 3 is a palette image. tRNS lists alphas for the first two entries alone, 255 and
    // 128. An entry it does not list is opaque, so entry 2 reads with alpha 255.
    std::vector<uint8_t> indexed =
        EncodeRawPng(Ihdr(4, 2, 8, 3), {{"PLTE", palette}, {"tRNS", {255, 128}}}, rows);
    std::string reason;
    DecodedImage decoded = DecodeOrNone(indexed, &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    ASSERT_EQ(decoded.image.channels, 4);
    std::vector<uint8_t> expected = {10,  20,  30,  255, 200, 100, 50,  128, 0,   255, 7,
                                     255, 200, 100, 50,  128, 0,   255, 7,   255, 0,   255,
                                     7,   255, 10,  20,  30,  255, 200, 100, 50,  128};
    EXPECT_EQ(decoded.image.pixels, expected);

    // The same without tRNS: RGB.
    decoded = DecodeOrNone(EncodeRawPng(Ihdr(4, 2, 8, 3), {{"PLTE", palette}}, rows), &reason);
    ASSERT_EQ(decoded.image.channels, 3) << reason;
    // Byte 3 is the red of the second pixel, which has index 1 and so takes 200 from the palette.
    // With alpha still present this byte would be 255.
    EXPECT_EQ(decoded.image.pixels[3], 200);

    // 1-bit grey, ten pixels a row packed from the high bit: black and white.
    decoded = DecodeOrNone(EncodeRawPng(Ihdr(10, 1, 1, 0), {}, {0, 0xA5, 0xC0}), &reason);
    ASSERT_EQ(decoded.image.channels, 1) << reason;
    // 0xA5 is 10100101 and 0xC0 starts with 11, which makes ten pixels. The six low bits of the
    // second byte are padding and must not turn into pixels.
    EXPECT_EQ(decoded.image.pixels,
              std::vector<uint8_t>({255, 0, 255, 0, 0, 255, 0, 255, 255, 255}));

    // 4-bit grey: each value times 17.
    decoded = DecodeOrNone(EncodeRawPng(Ihdr(3, 1, 4, 0), {}, {0, 0x1F, 0x80}), &reason);
    // 0x1F holds the values 1 and 15, and the high half of 0x80 holds 8, so 17, 255 and 136 come
    // out. The last low half is padding.
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({17, 255, 136})) << reason;

    // Grey with a transparency key: grey with alpha, transparent where the key matches.
    decoded =
        DecodeOrNone(EncodeRawPng(Ihdr(3, 1, 8, 0), {{"tRNS", {0, 77}}}, {0, 77, 78, 0}), &reason);
    // For grey the tRNS key is one 16-bit number, here 0, 77, which means the sample 77. The
    // matching pixel keeps its grey value and takes alpha 0; the others take 255.
    ASSERT_EQ(decoded.image.channels, 2) << reason;
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({77, 0, 78, 255, 0, 255}));
}

TEST(NativeCodecsTest, InterlacedPngGivesTheSamePixels) {
    std::mt19937 random(21);
    // Neither side is a multiple of 8, so several passes end in the middle of their grid.
    const int32_t width = 11, height = 9;
    HostImage image = MakeRandomHostImage(width, height, 3, random);
    // Adam7: seven passes, each over its own grid of the image.
    const int startX[7] = {0, 4, 0, 2, 0, 1, 0}, startY[7] = {0, 0, 4, 0, 2, 0, 1};
    // Pass 1 takes columns 0 and 8 of rows 0 and 8, pass 2 column 4 of the same rows, pass 3
    // columns 0, 4 and 8 of row 4. The last pass fills the odd rows whole.
    const int stepX[7] = {8, 8, 4, 4, 2, 2, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<uint8_t> scanlines;
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without columns has no bytes in the file, not even filter bytes, so it must be
        // left out entirely. A width of 11 does not reach this case, because the largest start is
        // column 4. A pass without rows ends by the loop below.
        if (startX[pass] >= width)
            continue;
        for (int32_t y = startY[pass]; y < height; y += stepY[pass]) {
            // A row of a pass is a scanline of its own, with its own filter byte.
            scanlines.push_back(0);
            for (int32_t x = startX[pass]; x < width; x += stepX[pass])
                for (int k = 0; k < 3; ++k)
                    scanlines.push_back(image.pixels[(size_t(y) * width + x) * 3 + size_t(k)]);
        }
    }
    std::string reason;
    // The last argument of Ihdr marks the file as interlaced. The samples lie in pass order, so
    // equality with the source shows that the decoder put each one back in its place.
    DecodedImage decoded =
        DecodeOrNone(EncodeRawPng(Ihdr(width, height, 8, 2, 1), {}, scanlines), &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    EXPECT_EQ(decoded.image.pixels, image.pixels);
}

// Files decode side by side (apply's --jobs): each decoding keeps its own state (libjpeg writes
// its counts into the decoding's progress monitor), so that JPEGs, baseline and progressive,
// decoded on several threads at once give the pixels one at a time gives.
TEST(NativeCodecsTest, JpegsDecodeSideBySide) {
    std::mt19937 random(23);
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::vector<uint8_t>> alone;
    for (int progressive = 0; progressive <= 1; ++progressive) {
        HostImage image = MakeRandomHostImage(64, 48, 3, random);
        // Entry 0 is baseline and entry 1 progressive. The decoding that follows on this thread
        // alone gives the pixels the threads are compared with.
        files.push_back(WriteJpeg(64, 48, 3, JCS_RGB, progressive, image.pixels));
        std::string reason;
        DecodedImage decoded = DecodeOrNone(files.back(), &reason);
        ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
        alone.push_back(decoded.image.pixels);
    }
    // One slot for each thread, so the threads write without a lock. The element type is int
    // because a vector of bool packs its flags into shared words, where neighbouring writes would
    // race.
    std::vector<int> same(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < same.size(); ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run. The rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            int all = 1;
            for (int round = 0; round < 20; ++round) {
                // A thread alternates between the files, and neighbouring threads start on
                // different ones: thread 0 takes 0, 1, 0 and thread 1 takes 1, 0, 1. Baseline and
                // progressive decodings therefore run at the same time.
                size_t which = (t + size_t(round)) % files.size();
                DecodedImage decoded{};
                // The flag is only ever and-ed, so one failed or differing round is kept to the
                // end while the rounds go on.
                all &= StatusIsDone(DecodeImage(files[which], &decoded)) &&
                       decoded.image.pixels == alone[which];
            }
            same[t] = all;
        });
    }
    // The joins have to come before the results are read, and before the vector goes out of scope,
    // because destroying a running thread object ends the process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(same, std::vector<int>(same.size(), 1));
}

TEST(NativeCodecsTest, JpegVariantsDecode) {
    std::mt19937 random(22);
    HostImage image = MakeRandomHostImage(17, 9, 3, random);
    // A smooth picture, which JPEG keeps closely.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t(40 + (i % 51) * 3);
    std::string reason;
    // 17 x 9 is no multiple of a block's 8 pixels, so the right and lower edges come from blocks
    // that are partly padding.
    DecodedImage decoded = DecodeOrNone(WriteJpeg(17, 9, 3, JCS_RGB, 1, image.pixels), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << "progressive: " << reason;
    EXPECT_EQ(decoded.image.channels, 3);
    double total = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        total += std::abs(int(decoded.image.pixels[i]) - int(image.pixels[i]));
    // JPEG is lossy, so the mean difference a sample is bounded, not single values. The picture
    // climbs from 40 to 190 in steps of 3 and then starts over, and the jumps back cost the most.
    EXPECT_LT(total / double(image.pixels.size()), 6.0);

    std::vector<uint8_t> grey(17 * 9, 90);
    decoded = DecodeOrNone(WriteJpeg(17, 9, 1, JCS_GRAYSCALE, 0, grey), &reason);
    ASSERT_EQ(decoded.image.channels, 1) << reason;
    // Byte 40 is row 2, column 6 of a flat picture, where rounding is all that can move the value.
    EXPECT_NEAR(decoded.image.pixels[40], 90, 2);

    // CMYK as Adobe writes it (inks inverted: 255 is no ink): pure magenta and black.
    std::vector<uint8_t> inks;
    // The left eight pixels of each row are 255, 0, 255, 255, full magenta, and the right eight
    // are 255, 255, 255, 0, full black. Each half fills whole 8 x 8 blocks, so neither colour runs
    // into the other.
    for (int p = 0; p < 16 * 8; ++p) {
        int black = p % 16 >= 8;
        inks.insert(inks.end(), {255, uint8_t(black ? 255 : 0), 255, uint8_t(black ? 0 : 255)});
    }
    decoded = DecodeOrNone(WriteJpeg(16, 8, 4, JCS_CMYK, 0, inks), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
    ASSERT_EQ(decoded.image.channels, 3);
    ASSERT_EQ(decoded.notes.size(), 1u);
    EXPECT_EQ(decoded.notes[0], "CMYK converted to RGB");
    // Row 3, column 2 lies inside the magenta half, and row 3, column 13 below lies inside the
    // black half.
    const uint8_t* magenta = &decoded.image.pixels[(3 * 16 + 2) * 3];
    EXPECT_NEAR(magenta[0], 255, 6);
    EXPECT_NEAR(magenta[1], 0, 6);
    EXPECT_NEAR(magenta[2], 255, 6);
    const uint8_t* black = &decoded.image.pixels[(3 * 16 + 13) * 3];
    EXPECT_NEAR(black[0], 0, 6);
}

TEST(NativeCodecsTest, TiffVariantsDecode) {
    std::mt19937 random(23);
    // 16-bit RGB: rounded to the nearest 8-bit value, as 16-bit PNG is.
    std::vector<uint8_t> wide(5 * 3 * 3 * 2);
    for (uint8_t& byte : wide)
        byte = uint8_t(random());
    std::string reason;
    DecodedImage decoded =
        DecodeOrNone(WriteTiff({5, 3, 3, 16, PHOTOMETRIC_RGB, 0, {}}, wide), &reason);
    ASSERT_EQ(decoded.format, kImageFormatTiff) << reason;
    EXPECT_EQ(decoded.reducedFromSixteenBits, 1);
    for (size_t i = 0; i < 5 * 3 * 3; ++i) {
        uint16_t sample;
        // The sample is read in the host's byte order, the one WriteTiff stored it in, and memcpy
        // does not mind where it lies in the byte buffer.
        std::memcpy(&sample, &wide[2 * i], 2);
        ASSERT_EQ(decoded.image.pixels[i], ReduceSampleTo8Bits(sample)) << i;
    }

    // Bilevel, black is zero: grey 0 and 255.
    decoded = DecodeOrNone(
        WriteTiff({9, 2, 1, 1, PHOTOMETRIC_MINISBLACK, 0, {}}, {0xF0, 0x80, 0x0F, 0x00}), &reason);
    // Nine pixels take two bytes a row. 0xF0, 0x80 reads as 1111 0000 1 and 0x0F, 0x00 as 0000
    // 1111 0. The seven low bits of each second byte are padding.
    ASSERT_EQ(decoded.image.channels, 1) << reason;
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0,
                                                          0, 0, 255, 255, 255, 255, 0}));

    // A palette: RGB from the 16-bit colour map.
    std::vector<uint16_t> maps(3 * 256, 0);
    maps[1] = 0xFFFF;       // red of entry 1
    maps[256 + 2] = 0x8080; // green of entry 2
    maps[512 + 3] = 0x4040; // blue of entry 3
    decoded =
        DecodeOrNone(WriteTiff({4, 1, 1, 8, PHOTOMETRIC_PALETTE, 0, maps}, {1, 2, 3, 0}), &reason);
    ASSERT_EQ(decoded.image.channels, 3) << reason;
    // The 16-bit map entries come down to 8 bits: 0xFFFF to 255, 0x8080 to 128, 0x4040 to 64. The
    // last pixel has index 0, whose entry is zero in the three maps, so it is black.
    EXPECT_EQ(decoded.image.pixels,
              std::vector<uint8_t>({255, 0, 0, 0, 128, 0, 0, 0, 64, 0, 0, 0}));

    // Tiles: the same pixels as rows.
    HostImage image = MakeRandomHostImage(21, 18, 3, random);
    // 21 x 18 pixels need two tiles across and two down, with padding on the right and below that
    // must not show up in the image.
    decoded =
        DecodeOrNone(WriteTiff({21, 18, 3, 8, PHOTOMETRIC_RGB, 1, {}}, image.pixels), &reason);
    ASSERT_EQ(decoded.format, kImageFormatTiff) << reason;
    EXPECT_EQ(decoded.image.pixels, image.pixels);

    // Every lossless compression libtiff is built with, in both builds: the same pixels.
    const struct {
        // The name is used in the failure messages, since the compression codes alone say little
        // there.
        const char* what;
        uint16_t compression;
    } compressions[] = {
        {"LZW", COMPRESSION_LZW},
        {"deflate", COMPRESSION_ADOBE_DEFLATE},
        {"PackBits", COMPRESSION_PACKBITS},
        {"LZMA2", COMPRESSION_LZMA},
        {"ZSTD", COMPRESSION_ZSTD},
        {"LERC", COMPRESSION_LERC},
        {"lossless WebP", COMPRESSION_WEBP},
    };
    // The fields are given by position, so the defaults ahead of the compression have to be
    // written out. The pixels must match exactly. A libtiff without one of these codecs could not
    // write the fixture, and the test would fail at that entry.
    for (const auto& c : compressions) {
        decoded = DecodeOrNone(WriteTiff({21,
                                          18,
                                          3,
                                          8,
                                          PHOTOMETRIC_RGB,
                                          0,
                                          {},
                                          EXTRASAMPLE_UNASSALPHA,
                                          SAMPLEFORMAT_UINT,
                                          c.compression},
                                         image.pixels),
                               &reason);
        ASSERT_EQ(decoded.format, kImageFormatTiff) << c.what << ": " << reason;
        EXPECT_EQ(decoded.image.pixels, image.pixels) << c.what;
    }
    // Bilevel in CCITT Group 4, as fax and scanner files come.
    decoded = DecodeOrNone(WriteTiff({9,
                                      2,
                                      1,
                                      1,
                                      PHOTOMETRIC_MINISBLACK,
                                      0,
                                      {},
                                      EXTRASAMPLE_UNASSALPHA,
                                      SAMPLEFORMAT_UINT,
                                      COMPRESSION_CCITTFAX4},
                                     {0xF0, 0x80, 0x0F, 0x00}),
                           &reason);
    // The bits are those of the uncompressed bilevel fixture above, so the same greys have to come
    // out, with no swap of black and white by the fax coding.
    ASSERT_EQ(decoded.image.channels, 1) << reason;
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0,
                                                          0, 0, 255, 255, 255, 255, 0}));
}

TEST(NativeCodecsTest, PremultipliedTiffAlphaIsDividedOut) {
    // Colour stored premultiplied by its alpha reads as straight colour, rounded; a transparent
    // pixel keeps none. Each pixel: stored, then as it reads.
    const std::vector<std::vector<uint8_t>> pixels = {
        {2, 41, 42, 83, 6, 126, 129, 83},     {0, 0, 0, 0, 0, 0, 0, 0},
        {200, 10, 90, 255, 200, 10, 90, 255}, {1, 1, 0, 1, 255, 255, 0, 1},
        {10, 20, 30, 40, 64, 128, 191, 40},   {50, 0, 0, 100, 128, 0, 0, 100}};
    // Each straight value is stored x 255 / alpha, rounded: with alpha 83, 2 gives 6.1 and so 6,
    // 41 gives 126 and 42 gives 129. A half goes up: 50 at alpha 100 is 127.5 and reads as 128.
    // Alpha 0 gives zeros, so nothing is divided by it.
    std::vector<uint8_t> stored, straight;
    for (const std::vector<uint8_t>& pixel : pixels) {
        // The first four numbers of a row are the pixel as stored, the last four the pixel as it
        // must read.
        stored.insert(stored.end(), pixel.begin(), pixel.begin() + 4);
        straight.insert(straight.end(), pixel.begin() + 4, pixel.end());
    }
    std::vector<uint8_t> wide; // the same at 16 bits: each sample v as v * 257
    // Pushing the same byte twice makes v x 257 in either byte order, so no swap is needed. Colour
    // and alpha grow by the same factor, and the quotients, and so the expected 8-bit values, stay
    // the same.
    for (uint8_t sample : stored) {
        wide.push_back(sample);
        wide.push_back(sample);
    }
    struct Case {
        // Samples point at one of the two buffers above, which outlive the cases.
        const char* name;
        TiffFields fields;
        const std::vector<uint8_t>* samples;
    };
    const Case cases[] = {
        {"rows", {3, 2, 4, 8, PHOTOMETRIC_RGB, 0, {}, EXTRASAMPLE_ASSOCALPHA}, &stored},
        {"tiles", {3, 2, 4, 8, PHOTOMETRIC_RGB, 1, {}, EXTRASAMPLE_ASSOCALPHA}, &stored},
        {"16-bit rows", {3, 2, 4, 16, PHOTOMETRIC_RGB, 0, {}, EXTRASAMPLE_ASSOCALPHA}, &wide},
    };
    for (const Case& test : cases) {
        std::string reason;
        DecodedImage decoded = DecodeOrNone(WriteTiff(test.fields, *test.samples), &reason);
        ASSERT_EQ(decoded.format, kImageFormatTiff) << test.name << ": " << reason;
        ASSERT_EQ(decoded.image.channels, 4) << test.name;
        EXPECT_EQ(decoded.image.pixels, straight) << test.name;
        // Written back as straight alpha, it reads the same.
        DecodedImage again = DecodeOrNone(Save(decoded.image, kImageFormatTiff), &reason);
        EXPECT_EQ(again.image.pixels, straight) << test.name << ": " << reason;
    }
    // Grey with premultiplied alpha.
    std::string reason;
    DecodedImage decoded =
        DecodeOrNone(WriteTiff({3, 1, 2, 8, PHOTOMETRIC_MINISBLACK, 0, {}, EXTRASAMPLE_ASSOCALPHA},
                               {41, 83, 0, 0, 10, 40}),
                     &reason);
    ASSERT_EQ(decoded.image.channels, 2) << reason;
    // The grey values follow the same division: 41 at alpha 83 gives 126, and 10 at alpha 40 gives
    // 63.75 and so 64.
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({126, 83, 0, 0, 64, 40}));
    // Straight alpha in tiles, which libtiff's reader premultiplies, reads as stored where the
    // division gives the value back.
    decoded = DecodeOrNone(
        WriteTiff({2, 1, 4, 8, PHOTOMETRIC_RGB, 1, {}}, {6, 125, 129, 255, 9, 0, 255, 0}), &reason);
    ASSERT_EQ(decoded.image.channels, 4) << reason;
    // At alpha 255 the product and the quotient cancel exactly. At alpha 0 the product is 0
    // whatever was stored, so the 9 and the 255 of the second pixel are lost and it reads as
    // zeros.
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({6, 125, 129, 255, 0, 0, 0, 0}));
}

// A small valid file whose profile, XMP or comment inflates past 16 MB: that chunk is dropped
// with a note and the image is read.
TEST(NativeCodecsTest, MetadataInflatingPastTheLimitIsDroppedAndTheImageRead) {
    // 18 MB of zeros is over the 16 MB limit, yet deflate packs it about a thousand to one, to
    // some 18 KB. The limit therefore has to act on the inflated size while inflating; the size of
    // the chunk gives no hint.
    std::vector<uint8_t> zeros(size_t{18} << 20, 0);
    // compressBound gives room for the worst case. compress2 then replaces packedSize with the
    // real length, and the buffer is cut to it before it goes into chunks.
    uLongf packedSize = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    packed.resize(packedSize);
    // Puts the head of a chunk, its keyword and flags, in front of the packed data. The capture is
    // by reference, so the lambda sees the buffer as cut above.
    auto after = [&packed](std::string head) {
        std::vector<uint8_t> data = TextBytes(head);
        data.insert(data.end(), packed.begin(), packed.end());
        return data;
    };
    const std::vector<uint8_t> pixels = {0, 10, 20, 30, 0, 40, 50, 60}; // 3 x 2 grey
    const struct {
        const char* what;
        // The texts carry explicit lengths because they contain zero bytes, at which a plain
        // literal would end. "Comment" with two zeros is 9 bytes: keyword, terminator, method. The
        // XMP head is 17 + 5 = 22: keyword, terminator, compressed flag 1, method, empty language,
        // empty translated keyword.
        std::vector<PngChunkBytes> chunks;
        std::vector<std::string> notes;
    } cases[] = {
        {"comment",
         {{"zTXt", after(std::string("Comment\0\0", 9))}},
         {"a zTXt chunk dropped (larger than 16 MB)"}},
        {"profile",
         {{"iCCP", after(std::string("ICC\0\0", 5))}},
         {"ICC profile dropped (larger than 16 MB)"}},
        {"XMP",
         {{"iTXt", after(std::string("XML:com.adobe.xmp\0\1\0\0\0", 22))}},
         {"XMP dropped (larger than 16 MB)"}},
        {"comment and a small text",
         {{"tEXt", TextBytes(std::string("Title\0F", 7))},
          {"zTXt", after(std::string("Comment\0\0", 9))}},
         {"a zTXt chunk dropped (larger than 16 MB)"}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = EncodeRawPng(Ihdr(3, 2, 8, 0), c.chunks, pixels);
        // Shows that the fixture really is a small file, so that a check of file or chunk sizes
        // could not be what drops the metadata.
        EXPECT_LT(file.size(), 40000u) << c.what;
        std::string reason;
        DecodedImage decoded = DecodeOrNone(file, &reason);
        ASSERT_EQ(decoded.format, kImageFormatPng) << c.what << ": " << reason;
        EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>({10, 20, 30, 40, 50, 60})) << c.what;
        // In the last case the small tEXt chunk leaves no note of its own; one note stands for the
        // chunk that is too large.
        EXPECT_EQ(decoded.notes, c.notes) << c.what;
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_TRUE(decoded.metadata.blobs[kind].empty()) << c.what;
    }
}

// The resolution a file states travels to every output that holds one, in that format's unit:
// JPEG's JFIF density, PNG's pixels per metre, TIFF's tags; a quarter turn swaps its axes.
TEST(NativeCodecsTest, TheResolutionIsKeptAcrossFormats) {
    std::mt19937 random(31);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    // PNG stores its numbers with the high byte first.
    auto big32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                                    uint8_t(v)};
    };
    // 11811 pixels per metre are 118.11 per centimetre, or 300 per inch, and 3937 are 100 per
    // inch. The axes differ so that a swap would show.
    std::vector<uint8_t> phys = big32(11811);
    std::vector<uint8_t> physY = big32(3937);
    phys.insert(phys.end(), physY.begin(), physY.end());
    // The ninth byte of pHYs is the unit, 1 for the metre.
    phys.push_back(1);
    std::vector<uint8_t> scanlines(3 * 6, 0);
    // Other programs' files: PNG at 11811 x 3937 pixels per metre, TIFF at 300/1 x 150/1 per
    // inch, in both byte orders.
    auto rational = [](uint32_t numerator, int bigEndian) {
        // A TIFF rational is two 32-bit numbers, numerator then denominator, both in the file's
        // byte order. For byte i the shift is 24 - 8i in big-endian files and 8i in little-endian
        // ones. The denominator is 1 here.
        std::vector<uint8_t> bytes;
        for (uint32_t v : {numerator, 1u})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
        return bytes;
    };
    auto inchTiff = [&](int bigEndian) {
        // The unit is a 16-bit 2, for inch, so its two bytes follow the byte order as well.
        std::vector<uint8_t> unit =
            bigEndian ? std::vector<uint8_t>{0, 2} : std::vector<uint8_t>{2, 0};
        // Tag, type, count and value: 282 and 283 are the two resolutions, of type 5, rational,
        // and 296 is the unit, of type 3, short.
        return EncodePlainTiff(image, bigEndian,
                               {{282, 5, 1, rational(300, bigEndian)},
                                {283, 5, 1, rational(150, bigEndian)},
                                {296, 3, 1, unit}});
    };
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        ImageResolution expected;
    } read[] = {
        {"PNG pHYs",
         EncodeRawPng(Ihdr(5, 3, 8, 0), {{"pHYs", phys}}, scanlines),
         {118.11, 39.37, kResolutionPerCentimetre}},
        {"little-endian TIFF", inchTiff(0), {300, 150, kResolutionPerInch}},
        {"big-endian TIFF", inchTiff(1), {300, 150, kResolutionPerInch}},
    };
    for (const auto& c : read) {
        std::string reason;
        DecodedImage decoded = DecodeOrNone(c.file, &reason);
        ASSERT_NE(decoded.format, kImageFormatNone) << c.what << ": " << reason;
        EXPECT_EQ(decoded.metadata.resolution.unit, c.expected.unit) << c.what;
        EXPECT_NEAR(decoded.metadata.resolution.x, c.expected.x, 1e-4) << c.what;
        EXPECT_NEAR(decoded.metadata.resolution.y, c.expected.y, 1e-4) << c.what;
    }

    // Written and read back: each format in its own unit, rounded as it must be.
    const struct {
        // PNG counts whole pixels per metre: 150 per inch is 5905.5 per metre, rounded to 5906,
        // and reads as 59.06 per centimetre. JFIF densities are whole numbers: 118.11 per
        // centimetre is 299.9994 per inch and is kept as 300, while 40 per centimetre is whole
        // already and keeps its unit.
        ImageResolution stated;
        ImageFormat format;
        ImageResolution expected;
    } written[] = {
        {{300, 150, kResolutionPerInch}, kImageFormatJpeg, {300, 150, kResolutionPerInch}},
        {{300, 150, kResolutionPerInch},
         kImageFormatPng,
         {118.11, 59.06, kResolutionPerCentimetre}},
        {{300, 150, kResolutionPerInch}, kImageFormatTiff, {300, 150, kResolutionPerInch}},
        {{118.11, 39.37, kResolutionPerCentimetre},
         kImageFormatJpeg,
         {300, 100, kResolutionPerInch}},
        {{40, 20, kResolutionPerCentimetre}, kImageFormatJpeg, {40, 20, kResolutionPerCentimetre}},
        {{40, 20, kResolutionPerCentimetre}, kImageFormatPng, {40, 20, kResolutionPerCentimetre}},
        {{118.11, 39.37, kResolutionPerCentimetre},
         kImageFormatTiff,
         {118.11, 39.37, kResolutionPerCentimetre}},
        {{0, 0, kResolutionNone}, kImageFormatJpeg, {0, 0, kResolutionNone}},
        {{0, 0, kResolutionNone}, kImageFormatPng, {0, 0, kResolutionNone}},
        {{0, 0, kResolutionNone}, kImageFormatTiff, {0, 0, kResolutionNone}},
    };
    for (const auto& c : written) {
        ImageMetadata metadata{};
        metadata.orientation = 1;
        metadata.resolution = c.stated;
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        ASSERT_TRUE(
            IsDone(SaveImage(image, metadata, c.format, kDefaultEncoderSettings, &file, &notes)));
        std::string reason;
        DecodedImage decoded = DecodeOrNone(file, &reason);
        std::string what = std::string(ImageFormatName(c.format)) + " from " +
                           std::to_string(c.stated.x) + " x " + std::to_string(c.stated.y);
        ASSERT_EQ(decoded.format, c.format) << what << ": " << reason;
        EXPECT_EQ(decoded.metadata.resolution.unit, c.expected.unit) << what;
        EXPECT_NEAR(decoded.metadata.resolution.x, c.expected.x, 1e-4) << what;
        EXPECT_NEAR(decoded.metadata.resolution.y, c.expected.y, 1e-4) << what;
    }

    // A quarter turn swaps the axes; a half turn does not.
    for (int32_t orientation : {3, 6}) {
        // Orientation 3 is a half turn and 6 a quarter turn. With 72 x 96 stated, the first leaves
        // the pair alone and the second must give 96 x 72, since the rows of the turned image were
        // columns before.
        DecodedImage decoded{};
        decoded.image = image;
        decoded.metadata.orientation = orientation;
        decoded.metadata.resolution = ImageResolution{72, 96, kResolutionPerInch};
        ASSERT_TRUE(IsDone(OrientUpright(&decoded)));
        EXPECT_EQ(decoded.metadata.resolution.x, orientation == 6 ? 96 : 72);
        EXPECT_EQ(decoded.metadata.resolution.y, orientation == 6 ? 72 : 96);
    }
}

// A valid TIFF of a kind this build does not read is "not supported", saying what it holds,
// from its header on: never "corrupt".
TEST(NativeCodecsTest, FloatingPointTiffIsNotSupportedNotCorrupt) {
    const std::string expected =
        "TIFF images of floating-point samples are not supported (this build reads integer "
        "samples)";
    for (uint16_t bits : {16, 32, 64}) {
        // 3 x 2 pixels of three samples at 16, 32 and 64 bits take 36, 72 and 144 bytes. Zeros are
        // enough, as the sample format is what decides.
        std::vector<uint8_t> samples(size_t(3) * 2 * 3 * bits / 8, 0);
        std::vector<uint8_t> file = WriteTiff(
            {3, 2, 3, bits, PHOTOMETRIC_RGB, 0, {}, EXTRASAMPLE_UNASSALPHA, SAMPLEFORMAT_IEEEFP},
            samples);
        ImageHeader header{};
        // The header alone has to give the refusal, and the full decoding after it must give the
        // same words, so that a caller who reads just the header first reports the same thing.
        HostStatus read = ReadImageHeader(file, &header);
        EXPECT_EQ(read.kind, kStatusFailed) << bits;
        EXPECT_EQ(read.reason, expected) << bits;
        std::string reason;
        DecodedImage decoded = DecodeOrNone(file, &reason);
        EXPECT_EQ(decoded.format, kImageFormatNone) << bits;
        EXPECT_EQ(reason, expected) << bits;
    }
}

// What a file holds that no output carries is named, one note per kind: IPTC in JPEG, PNG's
// gamma and an APNG's further frames, a TIFF's further pages. JPEG comments go into JPEG as
// they are, and are named where they cannot.
TEST(NativeCodecsTest, MetadataNotCarriedIsNamed) {
    std::mt19937 random(33);
    HostImage image = MakeRandomHostImage(4, 3, 3, random);
    // 26 bytes with zeros among them, hence the explicit length: the 14-byte name with its
    // terminator, 8BIM, the resource number 0x0404 that stands for IPTC, an empty name of 2 bytes
    // and a 4-byte data length of 0. An empty resource is enough to be named.
    std::vector<uint8_t> iptc = TextBytes(std::string("Photoshop 3.0\0008BIM\4\4\0\0\0\0\0\0", 26));
    std::vector<uint8_t> comment = TextBytes("taken at dawn");
    // gAMA holds the gamma times 100000: 0xB18F is 45455, about 1 / 2.2.
    std::vector<uint8_t> gamma = {0, 0, 0xB1, 0x8F};
    // acTL holds two 32-bit numbers, the count of frames, 2, and the count of plays, 0 for
    // endless. The fixture has no further frame data; the chunk alone announces the animation.
    std::vector<uint8_t> animation = {0, 0, 0, 2, 0, 0, 0, 0};
    std::vector<uint8_t> scanlines = {0, 1, 2, 3, 0, 4, 5, 6};
    // Two pages, written by libtiff.
    TemporaryFolder folder;
    std::string path = folder.directory + "pages.tif";
    TIFF* pages = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(pages, nullptr);
    // TIFFWriteDirectory closes a page and starts an empty one, so the fields have to be set again
    // for the second page.
    for (int page = 0; page < 2; ++page) {
        TIFFSetField(pages, TIFFTAG_IMAGEWIDTH, uint32_t(4));
        TIFFSetField(pages, TIFFTAG_IMAGELENGTH, uint32_t(3));
        TIFFSetField(pages, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(pages, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(pages, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(pages, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        for (uint32_t y = 0; y < 3; ++y)
            TIFFWriteScanline(pages, image.pixels.data() + y * 12, y, 0);
        TIFFWriteDirectory(pages);
    }
    TIFFClose(pages);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        // The notes are those of reading, so the comments leave none here even where there are
        // two: they are carried as metadata, and only a save to a format that cannot hold them
        // names them.
        std::vector<std::string> notes;
    } cases[] = {
        {"JPEG IPTC and comment",
         WriteJpeg(4, 3, 3, JCS_RGB, 0, image.pixels,
                   {{JPEG_APP0 + 13, iptc}, {JPEG_COM, comment}, {JPEG_COM, comment}}),
         {"IPTC (APP13) dropped (it is not carried)"}},
        {"JPEG comment", WriteJpeg(4, 3, 3, JCS_RGB, 0, image.pixels, {{JPEG_COM, comment}}), {}},
        {"PNG gamma",
         EncodeRawPng(Ihdr(3, 2, 8, 0), {{"gAMA", gamma}}, scanlines),
         {"gamma (gAMA) dropped (it is not carried)"}},
        {"APNG",
         EncodeRawPng(Ihdr(3, 2, 8, 0), {{"acTL", animation}}, scanlines),
         {"animation frames after the first dropped (APNG is read as its first image)"}},
        {"TIFF pages", ReadFileBytesAt(path), {"pages after the first dropped (the file has 2)"}},
    };
    for (const auto& c : cases) {
        std::string reason;
        DecodedImage decoded = DecodeOrNone(c.file, &reason);
        ASSERT_NE(decoded.format, kImageFormatNone) << c.what << ": " << reason;
        EXPECT_EQ(decoded.notes, c.notes) << c.what;
    }

    // Two comments, kept byte for byte into JPEG, named for PNG.
    std::vector<uint8_t> other = {'r', 0xC3, 0xA9, 0, 's', 'u', 'm', 0xE9};
    std::string reason;
    DecodedImage photo = DecodeOrNone(
        WriteJpeg(4, 3, 3, JCS_RGB, 0, image.pixels, {{JPEG_COM, comment}, {JPEG_COM, other}}),
        &reason);
    // The second comment mixes a two-byte UTF-8 letter, a zero byte and a lone 0xE9, so it is
    // valid in no single text encoding and would not survive a conversion or a C string. Order and
    // bytes both have to match.
    ASSERT_EQ(photo.metadata.comments, (std::vector<std::vector<uint8_t>>{comment, other}));
    std::vector<uint8_t> file;
    std::vector<std::string> notes;
    ASSERT_TRUE(IsDone(SaveImage(photo.image, photo.metadata, kImageFormatJpeg,
                                 kDefaultEncoderSettings, &file, &notes)));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(DecodeOrNone(file, &reason).metadata.comments, photo.metadata.comments) << reason;
    ASSERT_TRUE(IsDone(SaveImage(photo.image, photo.metadata, kImageFormatPng,
                                 kDefaultEncoderSettings, &file, &notes)));
    // Two comments are lost but one note is expected, as notes are given per kind. The list was
    // empty after the JPEG save, so the note comes from this one.
    EXPECT_EQ(notes,
              std::vector<std::string>{"JPEG comment dropped (PNG cannot hold it as it is)"});
    EXPECT_TRUE(DecodeOrNone(file, &reason).metadata.comments.empty()) << reason;
}

// A higher PNG level never gives a larger file on a photograph: here grey stored as RGB, smooth
// with a grain, as a scanned print comes.
TEST(NativeCodecsTest, HigherPngLevelsNeverGiveLargerPhotographs) {
    std::mt19937 random(37);
    HostImage photo{600, 400, 3, {}};
    for (int32_t y = 0; y < photo.height; ++y) {
        for (int32_t x = 0; x < photo.width; ++x) {
            // The two waves reach 60 and 30 to either side of 128, so the shade stays between 38
            // and 218.
            double shade =
                128 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + 30 * std::sin((x + y) / 91.0);
            // The grain runs from -4 to 4. The remainder is cast to int before 4 is taken off,
            // because the generator's values are unsigned and would wrap round instead of going
            // negative.
            int grey = int(shade) + int(random() % 9) - 4;
            uint8_t value = uint8_t(grey < 0 ? 0 : grey > 255 ? 255 : grey);
            photo.pixels.insert(photo.pixels.end(), {value, value, value});
        }
    }
    // The largest size there is, so the first level passes whatever it gives. After that each
    // level is compared with the one before it, and equal sizes are allowed.
    size_t previous = SIZE_MAX;
    // Level 0 is left out, because it stores the data without compressing it.
    for (int32_t level = 1; level <= 9; ++level) {
        EncoderSettings settings = kDefaultEncoderSettings;
        settings.compression = level;
        size_t size = Save(photo, kImageFormatPng, settings).size();
        EXPECT_LE(size, previous) << "level " << level;
        previous = size;
    }
}

TEST(NativeCodecsTest, EncoderSettingsReachTheEncoders) {
    std::mt19937 random(24);
    HostImage image = MakeRandomHostImage(40, 30, 4, random);
    // Lossless WebP keeps every sample, alpha included.
    EncoderSettings lossless = kDefaultEncoderSettings;
    lossless.lossless = 1;
    std::string reason;
    // Noise in all four channels has no redundancy to hide behind, so any loss in the encoder
    // would show as a changed sample.
    DecodedImage decoded = DecodeOrNone(Save(image, kImageFormatWebp, lossless), &reason);
    ASSERT_EQ(decoded.format, kImageFormatWebp) << reason;
    EXPECT_EQ(decoded.image.pixels, image.pixels);
    // Quality changes the size of lossy files; compression that of PNG and TIFF.
    for (ImageFormat format : {kImageFormatJpeg, kImageFormatWebp}) {
        EncoderSettings low = kDefaultEncoderSettings, high = kDefaultEncoderSettings;
        low.quality = 10;
        high.quality = 100;
        EXPECT_LT(Save(image, format, low).size(), Save(image, format, high).size())
            << ImageFormatName(format);
    }
    // The random picture would hardly compress. Here one value fills 97 bytes in a row, and the
    // 4800 bytes run from 0 to 49, so the highest level must get below a quarter of the stored
    // size.
    HostImage smooth = image;
    for (size_t i = 0; i < smooth.pixels.size(); ++i)
        smooth.pixels[i] = uint8_t(i / 97);
    for (ImageFormat format : {kImageFormatPng, kImageFormatTiff}) {
        EncoderSettings none = kDefaultEncoderSettings, most = kDefaultEncoderSettings;
        none.compression = 0;
        most.compression = 9;
        std::vector<uint8_t> stored = Save(smooth, format, none);
        std::vector<uint8_t> packed = Save(smooth, format, most);
        // Level 0 adds headers to uncompressed samples, so the file has to be larger than the
        // samples themselves. A smaller one would mean that the setting had not arrived.
        EXPECT_GT(stored.size(), smooth.pixels.size()) << ImageFormatName(format);
        EXPECT_LT(packed.size(), stored.size() / 4) << ImageFormatName(format);
        for (const std::vector<uint8_t>* file : {&stored, &packed}) {
            decoded = DecodeOrNone(*file, &reason);
            EXPECT_EQ(decoded.image.pixels, smooth.pixels) << ImageFormatName(format);
        }
    }
}

TEST(NativeCodecsTest, TruncatedFilesOfEveryFormatAreNamed) {
    std::mt19937 random(25);
    HostImage image = MakeRandomHostImage(23, 17, 3, random);
    for (ImageFormat format :
         {kImageFormatPng, kImageFormatJpeg, kImageFormatTiff, kImageFormatWebp}) {
        ExpectCutsFail(Save(image, format), format);
    }
    // The progressive file comes from WriteJpeg. Its scans refine the whole picture step by step,
    // so a cut between two scans could look like a complete but coarse image, and it still has to
    // fail.
    ExpectCutsFail(WriteJpeg(23, 17, 3, JCS_RGB, 1, image.pixels), kImageFormatJpeg);
}

TEST(NativeCodecsTest, DamagedFilesFailOrDecodeButNeverPassOffGarbage) {
    std::mt19937 random(26);
    HostImage image = MakeRandomHostImage(23, 17, 4, random);
    for (ImageFormat format :
         {kImageFormatPng, kImageFormatJpeg, kImageFormatTiff, kImageFormatWebp}) {
        std::vector<uint8_t> whole = Save(image, format);
        // At most 37 positions spread over the file, from byte 0 on, so signature, headers and
        // image data are hit.
        for (size_t at = 0; at < whole.size(); at += whole.size() / 37 + 1) {
            std::vector<uint8_t> damaged = whole;
            // The mask is not zero, so the byte always changes.
            damaged[at] ^= 0x5A;
            std::string reason;
            DecodedImage decoded = DecodeOrNone(damaged, &reason);
            // Some damage cannot be noticed, such as a changed sample in a format without
            // checksums, so a successful decoding is accepted as long as the buffer fits the
            // stated shape. A failure has to give a reason.
            if (decoded.format != kImageFormatNone) {
                // Whatever decodes has the size and layout its header gave.
                EXPECT_EQ(decoded.image.pixels.size(), size_t(decoded.image.width) *
                                                           size_t(decoded.image.height) *
                                                           size_t(decoded.image.channels));
                continue;
            }
            EXPECT_FALSE(reason.empty()) << ImageFormatName(format) << " byte " << at;
        }
        // PNG checks every chunk: a damaged byte in the image data fails the file.
        if (format == kImageFormatPng) {
            std::vector<uint8_t> damaged = whole;
            // IEND takes the last 12 bytes and the checksum of the image data the 4 before it, so
            // 30 bytes from the end lies within the compressed data. One flipped bit there no
            // longer matches the checksum.
            damaged[whole.size() - 30] ^= 0x01;
            std::string reason;
            EXPECT_EQ(DecodeOrNone(damaged, &reason).format, kImageFormatNone);
            EXPECT_EQ(reason.find("corrupt PNG image"), 0u) << reason;
        }
    }
}

TEST(NativeCodecsTest, HeadersClaimingHugeSizesAreRefusedBeforeDecoding) {
    std::mt19937 random(27);
    HostImage image = MakeRandomHostImage(8, 8, 3, random);
    // JPEG: the frame header's height and width.
    std::vector<uint8_t> jpeg = Save(image, kImageFormatJpeg);
    // From the marker on, a frame header is two marker bytes, two of length, one of precision,
    // then the height at 5 and the width at 7, high byte first. The bound leaves room for both,
    // and the search ends at the first frame header.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            for (size_t i : {at + 5, at + 7}) {
                jpeg[i] = 0xEA; // 60000
                jpeg[i + 1] = 0x60;
            }
            break;
        }
    }
    // TIFF: the width and length entries of the first directory (little-endian as written).
    std::vector<uint8_t> tiff = Save(image, kImageFormatTiff);
    // The bytes patched below are laid out for a little-endian file, and the zero arguments that
    // follow ask for that order too, so this has to hold first.
    ASSERT_EQ(tiff[0], 'I');
    TiffDirectory ifd0;
    ASSERT_EQ(
        ReadTiffDirectory(tiff.data(), tiff.size(), TiffFirstDirectory(tiff.data(), 0), 0, &ifd0),
        1);
    for (size_t i = 0; i < ifd0.count; ++i) {
        // A directory entry is 12 bytes: tag, type, a 4-byte count, then the value in the last
        // four, at 8. Tags 256 and 257 are width and length.
        size_t entry = ifd0.entries + 12 * i;
        uint16_t tag = ReadTiffField(tiff.data(), ifd0, i, 0).tag;
        if (tag == 256 || tag == 257) {
            tiff[entry + 8] = 0x60; // 60000, whether SHORT or LONG
            tiff[entry + 9] = 0xEA;
            tiff[entry + 10] = 0;
            tiff[entry + 11] = 0;
        }
    }
    for (const std::vector<uint8_t>& file : {jpeg, tiff}) {
        // Sets the counters of the host hooks back, so that the count checked at the end belongs
        // to this file alone.
        ResetHostHooks();
        ImageHeader header{};
        // Reading the header of such a file succeeds and reports the claimed size. The refusal
        // belongs to the decoding, which knows the memory limit.
        ASSERT_TRUE(IsDone(ReadImageHeader(file, &header)));
        EXPECT_EQ(header.width, 60000);
        EXPECT_EQ(header.height, 60000);
        DecodedImage decoded{};
        HostStatus read = DecodeImage(file, &decoded);
        EXPECT_EQ(read.kind, kStatusFailed);
        // 60000 x 60000 x 3 is 10,800,000,000 bytes against a limit of 4 GiB. The product does not
        // fit 32 bits, so the exact number in the reason also shows that it did not wrap.
        EXPECT_EQ(read.reason, "60000 x 60000 pixels decode to 10800000000 bytes, more than the "
                               "memory limit of 4294967296 bytes (--max-memory)");
        EXPECT_EQ(g_hostHooks.allocations, 0) << "no pixel buffer was sought";
    }
}

TEST(NativeCodecsTest, ProgressiveJpegBombsStopInsideTheDecoder) {
    // 30000 x 30000 passes the size check (2.7 GB of samples), but a progressive file is read
    // whole into coefficient buffers first (2.7 GB more), which the memory limit refuses.
    std::mt19937 random(29);
    HostImage image = MakeRandomHostImage(8, 8, 3, random);
    std::vector<uint8_t> jpeg = WriteJpeg(8, 8, 3, JCS_RGB, 1, image.pixels);
    int patched = 0;
    // The first progressive frame header is patched and the loop stops. 0x7530 is 30000. The image
    // data still belongs to an 8 x 8 picture, which does not matter, as the decoder has to stop
    // before using it.
    for (size_t at = 2; at + 9 < jpeg.size() && !patched; ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC2) {
            jpeg[at + 5] = 0x75; // height 30000
            jpeg[at + 6] = 0x30;
            jpeg[at + 7] = 0x75; // width 30000
            jpeg[at + 8] = 0x30;
            patched = 1;
        }
    }
    // Without this check a fixture that had turned out baseline would go through unpatched, and
    // the assertions below would fail for a misleading reason.
    ASSERT_TRUE(patched);
    ResetHostHooks();
    DecodedImage decoded{};
    HostStatus read = DecodeImage(jpeg, &decoded);
    EXPECT_EQ(read.kind, kStatusFailed);
    // A coefficient takes 2 bytes, and with chroma halved both ways there are 1.5 of them a pixel,
    // so 900 million pixels need 2.7 GB beside the 2.7 GB of samples, more than the 4 GiB allowed
    // together.
    EXPECT_EQ(read.reason, "JPEG image needs more memory to decode than the memory limit of " +
                               std::to_string(kDefaultMemoryLimit) +
                               " bytes leaves beside its pixels (--max-memory)");
    EXPECT_EQ(g_hostHooks.allocations, 0) << "no pixel buffer was sought";
}

// The decoder's own buffers come under --max-memory with the image: a valid progressive file
// that fits the limit decodes, the same file under a limit that holds its pixels but not its
// coefficients is refused saying so.
TEST(NativeCodecsTest, AProgressiveJpegDecodesWithinTheMemoryLimit) {
    // 1200 x 900 RGB: 3.24 MB of pixels, 6.48 MB of coefficients.
    const int32_t width = 1200, height = 900;
    std::vector<uint8_t> samples(size_t(width) * height * 3);
    // A row is 3600 bytes, so i / 3600 is the row number and shifts the pattern by one for each
    // row. The picture has detail in both directions without a random generator.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 7 + i / 3600) & 0xFF);
    std::vector<uint8_t> jpeg = WriteJpeg(width, height, 3, JCS_RGB, 1, samples);
    const struct {
        uint64_t limit;
        int decodes;
    } cases[] = {{uint64_t{6} << 20, 0}, {uint64_t{64} << 20, 1}};
    // 6 MB is 6,291,456 bytes, which holds the 3,240,000 bytes of pixels, so the refusal can come
    // only from the decoder's own buffers. 64 MB leaves ample room for both.
    for (const auto& c : cases) {
        DecodedImage decoded{};
        HostStatus read = DecodeImageWithin(jpeg, c.limit, &decoded);
        EXPECT_EQ(StatusIsDone(read), c.decodes) << c.limit;
        if (!c.decodes)
            EXPECT_EQ(read.reason,
                      "JPEG image needs more memory to decode than the memory limit of " +
                          std::to_string(c.limit) +
                          " bytes leaves beside its pixels (--max-memory)");
        else
            EXPECT_EQ(decoded.image.width, width) << read.reason;
    }
}

TEST(NativeCodecsTest, DamagedMetadataIsDroppedWithANote) {
    std::mt19937 random(28);
    HostImage image = MakeRandomHostImage(8, 8, 3, random);
    // An ICC profile in three APP2 chunks of which the second is missing.
    auto chunk = [](int number) {
        // The layout of an ICC segment: a 12-byte signature with its zero, the chunk's number
        // counted from 1, and the total, 3. The 100 bytes that follow repeat the number, so the
        // joined profile shows which chunk each part came from.
        std::vector<uint8_t> data = {
            'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(number), 3};
        data.insert(data.end(), 100, uint8_t(number));
        return JpegSegment{JPEG_APP0 + 2, data};
    };
    std::string reason;
    DecodedImage decoded =
        DecodeOrNone(WriteJpeg(8, 8, 3, JCS_RGB, 0, image.pixels, {chunk(1), chunk(3)}), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
    EXPECT_TRUE(decoded.metadata.blobs[kMetadataIccProfile].empty());
    ASSERT_EQ(decoded.notes.size(), 1u);
    EXPECT_EQ(decoded.notes[0], "damaged ICC profile dropped (its APP2 chunks do not fit)");

    // The chunks in the wrong order are put back in order.
    decoded = DecodeOrNone(
        WriteJpeg(8, 8, 3, JCS_RGB, 0, image.pixels, {chunk(3), chunk(1), chunk(2)}), &reason);
    // 3 x 100 bytes without the 14-byte heads. A first byte of 1 and a last of 3 show that the
    // chunks were joined by their numbers, not by their places in the file.
    ASSERT_EQ(decoded.metadata.blobs[kMetadataIccProfile].size(), 300u) << reason;
    EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile][0], 1);
    EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile][299], 3);

    // Extended XMP with a chunk missing: the standard packet alone is kept.
    std::vector<uint8_t> longXmp(150000, 'x');
    std::vector<JpegSegment> xmpSegments;
    for (const std::vector<uint8_t>& payload : XmpSegmentPayloads(longXmp))
        xmpSegments.push_back(JpegSegment{JPEG_APP0 + 1, payload});
    // 150000 bytes do not fit one segment, so the split gives the standard packet and three
    // extended chunks. Removing index 2 takes out the middle chunk and leaves a gap between its
    // neighbours.
    ASSERT_EQ(xmpSegments.size(), 4u);
    xmpSegments.erase(xmpSegments.begin() + 2);
    decoded = DecodeOrNone(WriteJpeg(8, 8, 3, JCS_RGB, 0, image.pixels, xmpSegments), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
    // What is kept is the payload of the first segment without the signature in front.
    EXPECT_EQ(decoded.metadata.blobs[kMetadataXmp],
              std::vector<uint8_t>(xmpSegments[0].data.begin() + sizeof kJpegXmpSignature,
                                   xmpSegments[0].data.end()));
    EXPECT_EQ(decoded.notes, std::vector<std::string>{"damaged extended XMP dropped (its "
                                                      "segments do not fit together)"});

    // EXIF whose directories do not fit its block, on the way into TIFF; and a TIFF file whose
    // EXIF directory lies past its end, on the way out.
    ImageMetadata cutExif{};
    cutExif.orientation = 1;
    cutExif.blobs[kMetadataExif] = MakeCameraExif(0, 1).block;
    // Half the block still starts with a valid TIFF header, but its directories point past the new
    // end. The save must succeed all the same, with the EXIF left out and named.
    cutExif.blobs[kMetadataExif].resize(cutExif.blobs[kMetadataExif].size() / 2);
    std::vector<uint8_t> tiff;
    std::vector<std::string> notes;
    ASSERT_TRUE(IsDone(
        SaveImage(image, cutExif, kImageFormatTiff, kDefaultEncoderSettings, &tiff, &notes)));
    EXPECT_EQ(notes, std::vector<std::string>{
                         "damaged EXIF dropped (its directories do not fit its block)"});
    decoded = DecodeOrNone(tiff, &reason);
    ASSERT_EQ(decoded.format, kImageFormatTiff) << reason;
    EXPECT_TRUE(decoded.metadata.blobs[kMetadataExif].empty());
    cutExif.blobs[kMetadataExif] = MakeCameraExif(0, 1).block;
    tiff.clear();
    ASSERT_TRUE(IsDone(
        SaveImage(image, cutExif, kImageFormatTiff, kDefaultEncoderSettings, &tiff, &notes)));
    // Reads up to four bytes with the low byte first. That suits this file, since the EXIF block
    // put in is little-endian and the TIFF is written in the same order.
    auto little = [&tiff](size_t at, int length) {
        uint32_t value = 0;
        for (int i = 0; i < length; ++i)
            value |= uint32_t(tiff[at + size_t(i)]) << (8 * i);
        return value;
    };
    // The TIFF header holds the offset of the first directory at byte 4. A directory is a 2-byte
    // count and then entries of 12 bytes, whose value starts 8 bytes in, so pointer ends up at the
    // stored offset of the EXIF directory.
    size_t ifd0 = little(4, 4), pointer = 0;
    for (size_t i = 0; i < little(ifd0, 2); ++i)
        if (little(ifd0 + 2 + 12 * i, 2) == kExifPointerTag)
            pointer = ifd0 + 2 + 12 * i + 8;
    ASSERT_NE(pointer, 0u);
    // This is the highest byte of a little-endian 32-bit offset, so the offset becomes at least
    // 0x7F000000, some 2 GB into a file of a few KB.
    tiff[pointer + 3] = 0x7F; // far past the end
    decoded = DecodeOrNone(tiff, &reason);
    ASSERT_EQ(decoded.format, kImageFormatTiff) << reason;
    EXPECT_EQ(decoded.image.pixels, image.pixels);
    EXPECT_TRUE(decoded.metadata.blobs[kMetadataExif].empty());
    EXPECT_EQ(decoded.notes, std::vector<std::string>{
                                 "damaged EXIF dropped (its directories do not fit the file)"});

    // A PNG EXIF chunk whose checksum is wrong is left out; the image still decodes.
    std::vector<uint8_t> exif = MakeOrientationExif(6);
    std::vector<uint8_t> png = EncodeRawPng(Ihdr(1, 1, 8, 0), {{"eXIf", exif}}, {0, 9});
    // The signature is 8 bytes and the IHDR chunk 25, which makes 33. Length and type of the eXIf
    // chunk take 8 more, and its data ends where the checksum starts.
    png[33 + 8 + exif.size()] ^= 0xFF; // the chunk's checksum, after IHDR and its own header
    decoded = DecodeOrNone(png, &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    EXPECT_TRUE(decoded.metadata.blobs[kMetadataExif].empty());
    // The chunk said 6, but a dropped chunk must not turn the image either, so the orientation is
    // 1.
    EXPECT_EQ(decoded.metadata.orientation, 1);
    EXPECT_EQ(decoded.notes, std::vector<std::string>{"damaged EXIF dropped"});

    // A profile whose compressed data does not inflate, and EXIF that is no TIFF structure.
    std::vector<uint8_t> profile = {'I', 'C', 'C', 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0x12, 0x34};
    std::vector<uint8_t> notTiff = {'n', 'o', 't', ' ', 't', 'i', 'f', 'f'};
    // Both chunks have right checksums here, so the damage is in their contents. After the valid
    // zlib header 0x78 0x9C the first data byte 0xFF asks for a block type that deflate does not
    // have, so inflating fails at once.
    decoded = DecodeOrNone(
        EncodeRawPng(Ihdr(1, 1, 8, 0), {{"iCCP", profile}, {"eXIf", notTiff}}, {0, 9}), &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    EXPECT_EQ(decoded.notes,
              (std::vector<std::string>{"damaged ICC profile dropped", "damaged EXIF dropped"}));

    // A chunk before the image data larger than any metadata: left out with a note, the image
    // read.
    std::vector<uint8_t> huge = {'I', 'C', 'C', 0, 0};
    // A stored stream does not compress, so the chunk itself is over 16 MB in the file. The
    // profile in the inflation test was small in the file and grew when inflated.
    std::vector<uint8_t> inflated = StoredZlibStream(std::vector<uint8_t>(size_t(17) << 20, 7));
    huge.insert(huge.end(), inflated.begin(), inflated.end());
    decoded = DecodeOrNone(EncodeRawPng(Ihdr(1, 1, 8, 0), {{"iCCP", huge}}, {0, 9}), &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    EXPECT_EQ(decoded.image.pixels, std::vector<uint8_t>{9});
    EXPECT_TRUE(decoded.metadata.blobs[kMetadataIccProfile].empty());
    EXPECT_EQ(decoded.notes, std::vector<std::string>{"ICC profile dropped (larger than 16 MB)"});
}

namespace {
// A file decoded through the row interface as a streamed run reads it: the header checked, then
// the rows one by one; `loadWhole` when the row decoder leaves the file to be loaded whole.
struct RowsDecoded {
    // 1 when decoding started well but gave no row decoder. The status is then done, and the image
    // must not be taken for a decoded one.
    int loadWhole;
    HostStatus status;
    DecodedImage image;
};

// Returns early with the status of the step that failed. Once a decoder exists the function runs
// through to endDecoding, whatever the rows give.
RowsDecoded DecodeInRows(const std::vector<uint8_t>& file) {
    RowsDecoded result{0, DoneStatus(), DecodedImage{}};
    ImageHeader header;
    result.status = ReadImageHeader(file, &header);
    // The size is checked before the rows start, because this function allocates the whole image
    // itself, and a damaged header could ask for far more than the limit.
    if (StatusIsDone(result.status))
        result.status = CheckSamplesFitMemoryLimit(header, kDefaultMemoryLimit);
    if (!StatusIsDone(result.status))
        return result;
    const ImageRowCodec* reader = nullptr;
    RowDecoder* decoder = nullptr;
    result.status = StartDecodingRows(file, &result.image, &reader, &decoder);
    // A null decoder together with a done status is how StartDecodingRows says that the file has
    // to be loaded whole. A null decoder after a failure means nothing.
    result.loadWhole = StatusIsDone(result.status) && decoder == nullptr;
    if (!StatusIsDone(result.status) || result.loadWhole)
        return result;
    HostImage& image = result.image.image;
    // Starting fills in shape, metadata and notes but no pixels. The buffer is made here, so that
    // the rows can be compared with the whole load.
    EXPECT_TRUE(image.pixels.empty());
    size_t stride = size_t(image.width) * size_t(image.channels);
    image.pixels.resize(stride * size_t(image.height));
    // The first row that fails ends the loop, and its status is kept as the result.
    for (int32_t y = 0; StatusIsDone(result.status) && y < image.height; ++y)
        result.status = reader->decodeRow(decoder, image.pixels.data() + size_t(y) * stride);
    // Finishing comes only after the last row went well, and its status counts: a fault found
    // behind the last row still fails the file, as it does for the whole load.
    if (StatusIsDone(result.status))
        result.status = reader->finishDecoding(decoder);
    // Runs after success and failure alike, since the decoder exists from here back to its start.
    // It must not be used afterwards.
    reader->endDecoding(decoder);
    return result;
}

// The rows of a file and the whole load agree: the same pixels, metadata and notes, or the same
// status. 1 when the file was read in rows at all.
int ExpectRowsAsLoaded(const std::vector<uint8_t>& file, const std::string& what) {
    DecodedImage whole{};
    HostStatus loaded = DecodeImage(file, &whole);
    RowsDecoded rows = DecodeInRows(file);
    // Nothing is compared in this case. A caller for whom the file has to be read in rows must
    // check the return value; one that feeds in damaged files may ignore it.
    if (rows.loadWhole)
        return 0;
    EXPECT_EQ(StatusIsDone(rows.status), StatusIsDone(loaded))
        << what << ": " << rows.status.reason;
    if (!StatusIsDone(loaded)) {
        EXPECT_EQ(rows.status.kind, loaded.kind) << what;
        // The wording must agree too, so a user sees the same reason whichever way the file was
        // read.
        EXPECT_EQ(rows.status.reason, loaded.reason) << what;
        return 1;
    }
    EXPECT_EQ(rows.image.format, whole.format) << what;
    EXPECT_EQ(rows.image.image.width, whole.image.width) << what;
    EXPECT_EQ(rows.image.image.height, whole.image.height) << what;
    EXPECT_EQ(rows.image.image.channels, whole.image.channels) << what;
    EXPECT_EQ(rows.image.image.pixels, whole.image.pixels) << what;
    EXPECT_EQ(rows.image.reducedFromSixteenBits, whole.reducedFromSixteenBits) << what;
    EXPECT_EQ(rows.image.notes, whole.notes) << what;
    EXPECT_EQ(rows.image.metadata.orientation, whole.metadata.orientation) << what;
    for (int kind = 0; kind < kMetadataKindCount; ++kind)
        EXPECT_EQ(rows.image.metadata.blobs[kind], whole.metadata.blobs[kind]) << what << kind;
    return 1;
}

// A sink that places bytes over ones taken, as an output file does.
int PlaceIntoVector(void* target, uint64_t offset, const uint8_t* bytes, size_t size) {
    // Bytes may be placed only over ones already appended. A range that reaches past the end is
    // refused with 0 and the file is not grown.
    auto* file = static_cast<std::vector<uint8_t>*>(target);
    if (offset + size > file->size())
        return 0;
    std::memcpy(file->data() + offset, bytes, size);
    return 1;
}

// Saved through the row interface into memory (into a sink that places bytes when `placing`):
// the bytes, or none on failure, with *saved telling why.
std::vector<uint8_t> SaveInRows(const HostImage& image, const ImageMetadata& metadata,
                                ImageFormat format, const EncoderSettings& settings,
                                std::vector<std::string>* notes, HostStatus* saved,
                                int placing = 0) {
    // The sink writes into this local vector, so the encoder has to be ended before the function
    // returns.
    std::vector<uint8_t> file;
    EncodedSink sink = SinkIntoVector(&file);
    if (placing)
        sink.place = PlaceIntoVector;
    const ImageRowCodec* writer = nullptr;
    RowEncoder* encoder = nullptr;
    // The encoder gets the shape with an empty pixel buffer, so the pixels can reach it through
    // encodeRow alone.
    HostImage shape{image.width, image.height, image.channels, {}};
    ImageMetadata held;
    *saved =
        StartSavingRows(shape, metadata, format, settings, sink, &held, notes, &writer, &encoder);
    // After a failed start there is no encoder to end, so this return skips the clean-up below.
    if (!StatusIsDone(*saved))
        return {};
    size_t stride = size_t(image.width) * size_t(image.channels);
    for (int32_t y = 0; StatusIsDone(*saved) && y < image.height; ++y)
        *saved = writer->encodeRow(encoder, image.pixels.data() + size_t(y) * stride);
    // Finishing may still write, so the file is complete only after it, and its status decides
    // whether the bytes are handed out. A partly written file is given back as none.
    if (StatusIsDone(*saved))
        *saved = writer->finishEncoding(encoder);
    writer->endEncoding(encoder);
    return StatusIsDone(*saved) ? file : std::vector<uint8_t>{};
}
} // namespace

TEST(NativeCodecsTest, RowsDecodeAsTheWholeFileLoads) {
    std::mt19937 random(41);
    // The files in this list have to be read in rows, and those in the next one have to be left to
    // the whole load.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> whole;
    for (int32_t channels = 1; channels <= 4; ++channels) {
        for (int32_t size : {1, 7, 33}) {
            // The width is the height plus the channel count, so the two differ for all sizes and
            // a swap of the axes would show.
            HostImage image = MakeRandomHostImage(size + channels, size, channels, random);
            std::string name = std::to_string(channels) + "x" + std::to_string(size);
            files.push_back({"png " + name, Save(image, kImageFormatPng)});
            files.push_back({"tiff " + name, Save(image, kImageFormatTiff)});
            files.push_back({"jpeg " + name, Save(image, kImageFormatJpeg)});
            // Random 16-bit samples exercise the reduction to 8 bits, which both ways have to
            // round alike.
            std::vector<uint16_t> wide(image.pixels.size());
            for (uint16_t& sample : wide)
                sample = uint16_t(random());
            files.push_back(
                {"png16 " + name, EncodePlainPng(image.width, size, channels, 16, wide)});
        }
    }
    std::vector<uint8_t> palette = {10, 20, 30, 200, 100, 50, 0, 255, 7};
    std::vector<uint8_t> rows = {0, 0, 1, 2, 1, 0, 2, 2, 0, 1};
    files.push_back(
        {"palette with tRNS",
         EncodeRawPng(Ihdr(4, 2, 8, 3), {{"PLTE", palette}, {"tRNS", {255, 128}}}, rows)});
    files.push_back({"1-bit", EncodeRawPng(Ihdr(10, 1, 1, 0), {}, {0, 0xA5, 0xC0})});
    files.push_back(
        {"grey key", EncodeRawPng(Ihdr(3, 1, 8, 0), {{"tRNS", {0, 77}}}, {0, 77, 78, 0})});
    HostImage photo = MakeRandomHostImage(17, 9, 3, random);
    files.push_back({"progressive", WriteJpeg(17, 9, 3, JCS_RGB, 1, photo.pixels)});
    // The first 153 bytes of the RGB samples serve as a 17 x 9 grey picture.
    files.push_back({"grey jpeg", WriteJpeg(17, 9, 1, JCS_GRAYSCALE, 0,
                                            std::vector<uint8_t>(photo.pixels.begin(),
                                                                 photo.pixels.begin() + 17 * 9))});
    std::vector<uint8_t> inks(17 * 9 * 4);
    for (uint8_t& ink : inks)
        ink = uint8_t(random());
    files.push_back({"cmyk", WriteJpeg(17, 9, 4, JCS_CMYK, 0, inks)});
    std::vector<uint8_t> wide(5 * 3 * 4 * 2);
    for (uint8_t& byte : wide)
        byte = uint8_t(random());
    files.push_back({"tiff16", WriteTiff({5, 3, 4, 16, PHOTOMETRIC_RGB, 0, {}}, wide)});
    // Metadata of every kind, the orientation among it.
    ImageMetadata metadata{};
    metadata.blobs[kMetadataIccProfile] = std::vector<uint8_t>(300, 7);
    // The orientation stands in the EXIF block and in the metadata's own field, and both say 6, so
    // the files carry no contradiction.
    metadata.blobs[kMetadataExif] = MakeOrientationExif(6);
    metadata.blobs[kMetadataXmp] = {'<', 'x', '/', '>'};
    metadata.orientation = 6;
    for (ImageFormat format : {kImageFormatPng, kImageFormatJpeg, kImageFormatTiff}) {
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        ASSERT_TRUE(
            IsDone(SaveImage(photo, metadata, format, kDefaultEncoderSettings, &file, &notes)));
        files.push_back({std::string("metadata ") + ImageFormatName(format), file});
    }
    ImageMetadata camera{};
    camera.blobs[kMetadataExif] = MakeCameraExif(1, 1).block;
    camera.orientation = 1;
    std::vector<uint8_t> cameraTiff;
    std::vector<std::string> cameraNotes;
    ASSERT_TRUE(IsDone(SaveImage(photo, camera, kImageFormatTiff, kDefaultEncoderSettings,
                                 &cameraTiff, &cameraNotes)));
    files.push_back({"TIFF with EXIF directories", cameraTiff});
    // The return value has to be 1. Without that check a file falling back to the whole load would
    // pass with nothing compared.
    for (const auto& [name, file] : files)
        EXPECT_EQ(ExpectRowsAsLoaded(file, name), 1) << name;

    // Interlaced rows, tiles, a palette TIFF and EXIF after the image data: loaded whole.
    whole.push_back({"interlaced", EncodeRawPng(Ihdr(3, 2, 8, 0, 1), {},
                                                {0, 1, 0, 2, 0, 3, 0, 4, 5, 0, 6, 7, 8})});
    whole.push_back({"tiles", WriteTiff({21, 18, 3, 8, PHOTOMETRIC_RGB, 1, {}},
                                        MakeRandomHostImage(21, 18, 3, random).pixels)});
    std::vector<uint16_t> maps(3 * 256, 0);
    whole.push_back(
        {"tiff palette", WriteTiff({4, 1, 1, 8, PHOTOMETRIC_PALETTE, 0, maps}, {1, 2, 3, 0})});
    // A PNG ends with the 12 bytes of IEND: length, type and checksum without data. They are cut
    // off here and put back after the eXIf chunk, because a reader stops at IEND.
    std::vector<uint8_t> late = Save(photo, kImageFormatPng);
    std::vector<uint8_t> end(late.end() - 12, late.end());
    late.resize(late.size() - 12);
    // This tiny file is made only to get an eXIf chunk with a right checksum. The whole chunk is
    // 12 bytes longer than its data, for length, type and checksum.
    std::vector<uint8_t> exifChunk =
        EncodeRawPng(Ihdr(1, 1, 8, 0), {{"eXIf", MakeOrientationExif(3)}}, {0, 0});
    // The eXIf chunk of that file sits right after its IHDR: 8 + 25 bytes in.
    uint32_t exifLength = uint32_t(MakeOrientationExif(3).size());
    late.insert(late.end(), exifChunk.begin() + 33, exifChunk.begin() + 33 + 12 + exifLength);
    late.insert(late.end(), end.begin(), end.end());
    whole.push_back({"exif after the image data", late});
    for (const auto& [name, file] : whole) {
        // The row reader has to hand these files over, not fail on them, and the whole load that
        // follows must succeed.
        EXPECT_TRUE(DecodeInRows(file).loadWhole) << name;
        DecodedImage decoded{};
        EXPECT_TRUE(IsDone(DecodeImage(file, &decoded))) << name;
    }
    std::string reason;
    DecodedImage decoded = DecodeOrNone(late, &reason);
    // The orientation of the late chunk must arrive. A row reader would have given out the rows
    // before meeting it.
    EXPECT_EQ(decoded.metadata.orientation, 3) << reason;
}

TEST(NativeCodecsTest, RowsEncodeAsTheWholeImageSaves) {
    std::mt19937 random(42);
    ImageMetadata none{};
    none.orientation = 1;
    // A camera's EXIF, of both byte orders: TIFF adds its directories once the file is written.
    ImageMetadata all{};
    // 70000 bytes are more than one JPEG segment can hold, so the profile has to be split over two
    // there.
    all.blobs[kMetadataIccProfile] = std::vector<uint8_t>(70000, 9);
    all.blobs[kMetadataExif] = MakeCameraExif(0, 1).block;
    all.blobs[kMetadataXmp] = {'<', 'x', '/', '>'};
    all.orientation = 1;
    const EncoderSettings settings[] = {
        kDefaultEncoderSettings, {50, 0, 0}, {100, 9, 0}, {1, 4, 0}};
    for (ImageFormat format : {kImageFormatPng, kImageFormatJpeg, kImageFormatTiff}) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            for (int round = 0; round < 3; ++round) {
                int32_t width = std::uniform_int_distribution<int32_t>(1, 70)(random);
                int32_t height = std::uniform_int_distribution<int32_t>(1, 40)(random);
                HostImage image = MakeRandomHostImage(width, height, channels, random);
                if (round == 2)
                    all.blobs[kMetadataExif] = MakeCameraExif(1, 1).block;
                // Round 0 saves without metadata, the other two with a profile, EXIF and XMP.
                const ImageMetadata& metadata = round == 0 ? none : all;
                // The index moves with both the round and the channel count: 1, 2, 3 for one
                // channel, then 2, 3, 0 and so on, so each format meets all four settings.
                const EncoderSettings& setting = settings[size_t(round + channels) % 4];
                std::string what = std::string(ImageFormatName(format)) + " " +
                                   std::to_string(channels) + " " + std::to_string(width) + "x" +
                                   std::to_string(height) + " round " + std::to_string(round);
                std::vector<uint8_t> file;
                std::vector<std::string> notes, rowNotes;
                HostStatus rowStatus = DoneStatus();
                ASSERT_TRUE(IsDone(SaveImage(image, metadata, format, setting, &file, &notes)))
                    << what;
                std::vector<uint8_t> rows =
                    SaveInRows(image, metadata, format, setting, &rowNotes, &rowStatus);
                // The comparison is byte for byte, so the row encoder has to make the same choices
                // as the whole save, such as filters, strips and the order of chunks. Agreement of
                // the decoded pixels would not be enough.
                EXPECT_EQ(rows, file) << what << ": " << rowStatus.reason;
                EXPECT_EQ(rowNotes, notes) << what;
                // Straight into a sink that places bytes, as into an output file.
                std::vector<std::string> placedNotes;
                // With a sink that can place bytes, an encoder may go back and fill in what it did
                // not know at first. The finished file must not differ from the appended one.
                std::vector<uint8_t> placed =
                    SaveInRows(image, metadata, format, setting, &placedNotes, &rowStatus, 1);
                EXPECT_EQ(placed, file) << what << " placed: " << rowStatus.reason;
                EXPECT_EQ(placedNotes, notes) << what << " placed";
            }
        }
    }
}

TEST(NativeCodecsTest, CutAndDamagedFilesFailInRowsAsTheyFailWhole) {
    std::mt19937 random(43);
    HostImage image = MakeRandomHostImage(29, 23, 3, random);
    std::vector<std::vector<uint8_t>> files = {
        Save(image, kImageFormatPng), Save(image, kImageFormatJpeg), Save(image, kImageFormatTiff),
        WriteJpeg(29, 23, 3, JCS_RGB, 1, image.pixels)};
    std::vector<uint16_t> wide(29 * 23 * 4, 0);
    for (uint16_t& sample : wide)
        sample = uint16_t(random());
    // The last entry, index 4. Before it come PNG, baseline JPEG, TIFF and progressive JPEG, which
    // is how to read the numbers in the failure messages.
    files.push_back(EncodePlainPng(29, 23, 4, 16, wide));
    for (size_t index = 0; index < files.size(); ++index) {
        const std::vector<uint8_t>& file = files[index];
        // At most 97 cuts a file, and the step is never zero.
        size_t step = file.size() / 97 + 1;
        for (size_t length = 0; length < file.size(); length += step) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + long(length));
            // The result is ignored, because a cut or changed file may be one that is left to the
            // whole load, and then there is nothing to compare.
            ExpectRowsAsLoaded(cut, "file " + std::to_string(index) + " cut to " +
                                        std::to_string(length));
        }
        for (int flip = 0; flip < 60; ++flip) {
            std::vector<uint8_t> damaged = file;
            // The distribution includes both ends, hence the size minus 1.
            size_t at = std::uniform_int_distribution<size_t>(0, file.size() - 1)(random);
            // The mask runs from 1 to 255 and is never 0, so the byte changes every time.
            damaged[at] ^= uint8_t(1 + random() % 255);
            ExpectRowsAsLoaded(damaged, "file " + std::to_string(index) + " damaged at " +
                                            std::to_string(at));
        }
    }
}

TEST(NativeCodecsTest, LibtiffReadsTheExifDirectoriesOfAWrittenTiff) {
    std::mt19937 random(29);
    HostImage image = MakeRandomHostImage(7, 5, 3, random);
    for (int big = 0; big <= 1; ++big) {
        ImageMetadata metadata{};
        metadata.orientation = 1;
        metadata.blobs[kMetadataExif] = MakeCameraExif(big, 1).block;
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        ASSERT_TRUE(IsDone(
            SaveImage(image, metadata, kImageFormatTiff, kDefaultEncoderSettings, &file, &notes)));
        // The TIFF is expected in the byte order of the EXIF block it carries.
        EXPECT_EQ(file[0], big ? 'M' : 'I');
        TemporaryFolder folder;
        std::string path = folder.directory + "exif.tif";
        WriteFileBytesAt(path, file);
        // A failed ASSERT returns from the test at once, so the file is closed by a destructor.
        // The null check covers a file that libtiff would not open.
        struct Closer {
            TIFF* tiff;
            ~Closer() {
                if (tiff != nullptr)
                    TIFFClose(tiff);
            }
        } opened{TIFFOpen(path.c_str(), "r")};
        TIFF* tiff = opened.tiff;
        ASSERT_NE(tiff, nullptr);
        // The string belongs to libtiff and is valid while the file is open, so it is not freed
        // here.
        char* make = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_MAKE, &make), 1);
        EXPECT_STREQ(make, "Orbelune Camera");
        uint32_t width = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        EXPECT_EQ(width, 7u) << "the file's own width, not the camera's 640";
        std::vector<uint8_t> row(7 * 3);
        for (uint32_t y = 0; y < 5; ++y) {
            ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1) << y;
            EXPECT_TRUE(std::equal(row.begin(), row.end(), image.pixels.begin() + y * 7 * 3));
        }
        // Both offsets are read before either directory is opened, because TIFFReadEXIFDirectory
        // replaces the current directory and the tags of the main one are gone after it. libtiff
        // writes 64-bit values through these pointers, so their type matters.
        toff_t exif = 0, gps = 0;
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif), 1);
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_GPSIFD, &gps), 1);
        ASSERT_EQ(TIFFReadEXIFDirectory(tiff, exif), 1);
        // This libtiff hands EXIF rationals out as floats.
        float exposure = 0;
        ASSERT_EQ(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure), 1);
        EXPECT_FLOAT_EQ(exposure, 1.0f / 250);
        // This tag may hold several values, so libtiff returns a count and a pointer to its own
        // array, and the count has to be checked before the first value is read.
        uint16_t isoCount = 0;
        uint16_t* iso = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso), 1);
        ASSERT_EQ(isoCount, 1);
        EXPECT_EQ(iso[0], 200);
        ASSERT_EQ(TIFFReadGPSDirectory(tiff, gps), 1);
        char* latitudeRef = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, GPSTAG_LATITUDEREF, &latitudeRef), 1);
        EXPECT_STREQ(latitudeRef, "N");
    }
}

TEST(NativeCodecsTest, AnotherProgramsExtendedXmpIsMergedAndKeptThroughJpegAndPng) {
    std::mt19937 random(30);
    HostImage image = MakeRandomHostImage(8, 8, 3, random);
    // Another program's split: properties in both parts, the extended part in chunks of 60000.
    std::string data;
    for (int i = 0; i < 100000; ++i)
        data += char('A' + random() % 26);
    std::string extended = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\">"
                           "<rdf:Description rdf:about=\"\" xmlns:G=\"g\" G:Data=\"" +
                           data + "\"/></rdf:RDF></x:xmpmeta>";
    // The 32 hex digits of the MD5 of the whole extended packet. The standard packet names it and
    // each chunk repeats it, which is how a reader knows that they belong together.
    std::string guid = Md5Hex(reinterpret_cast<const uint8_t*>(extended.data()), extended.size());
    std::string head = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"r\"><rdf:Description rdf:about=\"\" dc:title=\"t\"";
    std::string tail = "/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // The standard packet is head, the link to the extended part, and tail. Leaving out the link
    // gives exactly head + tail, from which the expected result is built further down.
    std::string standard = head + " xmpNote:HasExtendedXMP=\"" + guid + "\"" + tail;
    std::vector<JpegSegment> segments = {
        {JPEG_APP0 + 1,
         std::vector<uint8_t>(kJpegXmpSignature, kJpegXmpSignature + sizeof kJpegXmpSignature)}};
    segments[0].data.insert(segments[0].data.end(), standard.begin(), standard.end());
    // The extended packet is a little over 100000 bytes, so there are two chunks, at offsets 0 and
    // 60000.
    for (size_t offset = 0; offset < extended.size(); offset += 60000) {
        std::vector<uint8_t> payload(kJpegExtendedXmpSignature,
                                     kJpegExtendedXmpSignature + sizeof kJpegExtendedXmpSignature);
        // After the signature come the 32 digits, the full length and this chunk's offset, both as
        // 4 bytes with the high byte first, and then the data.
        payload.insert(payload.end(), guid.begin(), guid.end());
        for (uint32_t value : {uint32_t(extended.size()), uint32_t(offset)})
            for (int shift = 24; shift >= 0; shift -= 8)
                payload.push_back(uint8_t(value >> shift));
        // The last chunk takes what is left, so the range never runs past the end of the packet.
        size_t length = std::min(size_t(60000), extended.size() - offset);
        payload.insert(payload.end(), extended.begin() + long(offset),
                       extended.begin() + long(offset + length));
        segments.push_back(JpegSegment{JPEG_APP0 + 1, payload});
    }
    std::string merged = head + tail;
    // The tail starts with the "/>" that closes the standard Description, and the insertion falls
    // right behind it, before the closing rdf:RDF. The extended Description is taken over alone,
    // without its wrapper, and the link to the extended part is gone.
    merged.insert(merged.size() - std::string("</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>").size(),
                  "<rdf:Description rdf:about=\"\" xmlns:G=\"g\" G:Data=\"" + data + "\"/>");
    std::string reason;
    DecodedImage decoded =
        DecodeOrNone(WriteJpeg(8, 8, 3, JCS_RGB, 0, image.pixels, segments), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
    EXPECT_TRUE(decoded.notes.empty());
    const std::vector<uint8_t> want(merged.begin(), merged.end());
    // The comparison is with exact bytes, so the merge must keep the packet's wrapper, spaces and
    // attribute order as they were.
    EXPECT_EQ(decoded.metadata.blobs[kMetadataXmp], want);
    // Written again, to JPEG (split orbelune's way) and to PNG, the one packet comes back.
    for (ImageFormat format : {kImageFormatJpeg, kImageFormatPng}) {
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        ASSERT_TRUE(IsDone(SaveImage(decoded.image, decoded.metadata, format,
                                     kDefaultEncoderSettings, &file, &notes)));
        EXPECT_TRUE(notes.empty());
        DecodedImage again = DecodeOrNone(file, &reason);
        ASSERT_EQ(again.format, format) << reason;
        EXPECT_TRUE(again.notes.empty());
        EXPECT_EQ(again.metadata.blobs[kMetadataXmp], want) << ImageFormatName(format);
    }
}
