// The PNG chunk walk on a small hand-made file (IHDR, a two-byte IDAT, IEND; checksums are not
// the walk's concern): every chunk in order, then lengths that run past the end, a file cut
// inside a chunk and chunks after IEND.
#include "bytes/PngChunks.h"

#include "HostTestSupport.h"
#include "bytes/ByteOrder.h"
#include "system/HostSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The signature, IHDR (13 bytes) at 8, IDAT (2 bytes) at 33, IEND at 47; 59 bytes.
std::vector<uint8_t> SmallPng() {
    std::vector<uint8_t> png(kPngSignature, kPngSignature + kPngSignatureSize);
    // A chunk takes 12 bytes besides its data: four each for length, type and checksum. So IHDR
    // takes 25 and ends at 33, IDAT takes 14 and ends at 47, and IEND takes 12 and ends at 59.
    auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        // The length counts the data alone, unlike a JPEG segment's, which includes its own bytes.
        AppendBigEndian32(&png, uint32_t(data.size()));
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        // Made-up checksum bytes: their values do not matter to these tests, but their presence
        // does, since a chunk is whole only with all four.
        png.insert(png.end(), {0xC0, 0xC1, 0xC2, 0xC3});
    };
    chunk("IHDR", {0, 0, 0, 3, 0, 0, 0, 2, 8, 0, 0, 0, 0});
    chunk("IDAT", {0xAB, 0xCD});
    chunk("IEND", {});
    return png;
}

// The chunks a walk visits, as "type start length whole".
std::vector<std::string> Walked(const std::vector<uint8_t>& png) {
    std::vector<std::string> seen;
    WalkPngChunks(png.data(), png.size(), [&](const PngChunk& chunk) {
        seen.push_back(std::string(chunk.type) + " " + std::to_string(chunk.start) + " " +
                       std::to_string(chunk.length) + (chunk.whole ? " whole" : " cut"));
        // A nonzero answer asks for the next chunk.
        return 1;
    });
    return seen;
}

// This walk hands over whole chunks only and its visitor has no answer to give, so it stops by
// itself after IEND or at the first chunk that is not whole. `ended` tells the two apart: 1 when
// IEND was reached.
std::vector<std::string> WalkedWhole(const std::vector<uint8_t>& png, int* ended) {
    std::vector<std::string> seen;
    *ended = WalkWholePngChunks(png.data(), png.size(),
                                [&](const PngChunk& chunk) { seen.push_back(chunk.type); });
    return seen;
}
} // namespace

TEST(PngChunksTest, ASmallFileWalksChunkByChunk) {
    std::vector<uint8_t> png = SmallPng();
    ASSERT_EQ(png.size(), 59u);
    EXPECT_EQ(IsPngSignature(png.data(), png.size()), 1);
    EXPECT_EQ(HasPngHeaderChunk(png.data(), png.size()), 1);
    EXPECT_EQ(Walked(png),
              (std::vector<std::string>{"IHDR 8 13 whole", "IDAT 33 2 whole", "IEND 47 0 whole"}));
    PngChunk chunk;
    ASSERT_EQ(ReadPngChunk(png.data(), png.size(), 33, &chunk), 1);
    // The data follows the length and type, 33 + 8 = 41, and the chunk ends after two data bytes
    // and the checksum, 41 + 2 + 4 = 47.
    EXPECT_EQ(chunk.data, png.data() + 41);
    EXPECT_EQ(chunk.data[1], 0xCD);
    EXPECT_EQ(chunk.end, 47u);
    EXPECT_EQ(IsPngChunkType(chunk, "IDAT"), 1);
    // Case counts in a chunk type: PNG keeps flags in it, so IDAt is another type.
    EXPECT_EQ(IsPngChunkType(chunk, "IDAt"), 0);
    int ended = 0;
    EXPECT_EQ(WalkedWhole(png, &ended), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(ended, 1);
}

// From IDAT's start at 33 the file has 26 bytes, which leaves room for 14 of data. A length of 14
// is whole but swallows IEND, so the walk does not count as ended; 15 is cut. For 0xFFFFFFFF,
// adding the 12 other bytes in 32 bits would wrap to 11 and seem to fit.
TEST(PngChunksTest, DamagedLengthsAndCutFilesEndTheWalk) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        // A cut chunk is still listed here when its length and type can be read and at least 12
        // bytes are left. With IEND's last byte gone only 11 remain, and IEND is not listed at
        // all.
        std::vector<std::string> walked;
        std::vector<std::string> whole;
        int ended;
    } cases[] = {
        {"IDAT one byte longer than the file holds",
         [](std::vector<uint8_t>* p) { PutBigEndian32(p->data() + 33, 15); },
         {"IHDR 8 13 whole", "IDAT 33 15 cut"},
         {"IHDR"},
         0},
        {"IDAT exactly as long as the file holds",
         [](std::vector<uint8_t>* p) { PutBigEndian32(p->data() + 33, 14); },
         {"IHDR 8 13 whole", "IDAT 33 14 whole"},
         {"IHDR", "IDAT"},
         0},
        {"IDAT of PNG's largest length",
         [](std::vector<uint8_t>* p) { PutBigEndian32(p->data() + 33, 0x7FFFFFFF); },
         {"IHDR 8 13 whole", "IDAT 33 2147483647 cut"},
         {"IHDR"},
         0},
        {"IDAT of the largest 32-bit length",
         [](std::vector<uint8_t>* p) { PutBigEndian32(p->data() + 33, 0xFFFFFFFF); },
         {"IHDR 8 13 whole", "IDAT 33 4294967295 cut"},
         {"IHDR"},
         0},
        {"IEND's checksum cut",
         [](std::vector<uint8_t>* p) { p->resize(58); },
         {"IHDR 8 13 whole", "IDAT 33 2 whole"},
         {"IHDR", "IDAT"},
         0},
        {"cut after IDAT",
         [](std::vector<uint8_t>* p) { p->resize(47); },
         {"IHDR 8 13 whole", "IDAT 33 2 whole"},
         {"IHDR", "IDAT"},
         0},
        {"cut inside IHDR",
         [](std::vector<uint8_t>* p) { p->resize(30); },
         {"IHDR 8 13 cut"},
         {},
         0},
        {"the signature alone", [](std::vector<uint8_t>* p) { p->resize(8); }, {}, {}, 0},
        {"a chunk after IEND",
         [](std::vector<uint8_t>* p) {
             // An empty tEXt chunk at 59. The plain walk goes on past IEND and lists it, while the
             // walk over whole chunks has already stopped.
             p->insert(p->end(), {0, 0, 0, 0, 't', 'E', 'X', 't', 1, 2, 3, 4});
         },
         {"IHDR 8 13 whole", "IDAT 33 2 whole", "IEND 47 0 whole", "tEXt 59 0 whole"},
         {"IHDR", "IDAT", "IEND"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> png = SmallPng();
        c.damage(&png);
        EXPECT_EQ(Walked(png), c.walked);
        // Starting from -1 shows that the walk sets the result itself, also when it visits
        // nothing.
        int ended = -1;
        EXPECT_EQ(WalkedWhole(png, &ended), c.whole);
        EXPECT_EQ(ended, c.ended);
    }
}

TEST(PngChunksTest, TheWalkStopsWhereTheVisitSays) {
    std::vector<uint8_t> png = SmallPng();
    std::vector<std::string> seen;
    WalkPngChunks(png.data(), png.size(), [&](const PngChunk& chunk) {
        seen.push_back(chunk.type);
        // The chunk that answers 0 has already been seen, so IDAT is in the list and IEND is not.
        return IsPngChunkType(chunk, "IDAT") ? 0 : 1;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"IHDR", "IDAT"}));
}

// The check needs the signature and IHDR's 25 bytes, so 33 bytes pass and 32 do not. Byte 8 starts
// the chunk's length and byte 15 is the last letter of its type.
TEST(PngChunksTest, TheHeaderChunkMustBeAWholeIhdrOfThirteenBytes) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        int expected;
    } cases[] = {
        {"as written", [](std::vector<uint8_t>*) {}, 1},
        {"cut to its last byte", [](std::vector<uint8_t>* p) { p->resize(33); }, 1},
        {"cut inside", [](std::vector<uint8_t>* p) { p->resize(32); }, 0},
        {"twelve bytes long", [](std::vector<uint8_t>* p) { PutBigEndian32(p->data() + 8, 12); },
         0},
        {"of another type", [](std::vector<uint8_t>* p) { (*p)[15] = 'X'; }, 0},
        {"IDAT first", [](std::vector<uint8_t>* p) { p->erase(p->begin() + 8, p->begin() + 33); },
         0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> png = SmallPng();
        c.damage(&png);
        EXPECT_EQ(HasPngHeaderChunk(png.data(), png.size()), c.expected) << c.what;
    }
}

// A walk over a mapped view of a long file, letting the pages it has read go every few hundred
// chunks as apply's walks do, sees every chunk a walk over the bytes in memory sees.
TEST(PngChunksTest, AWalkThatLetsAViewsPagesGoSeesEveryChunk) {
    std::vector<uint8_t> png(kPngSignature, kPngSignature + kPngSignatureSize);
    for (uint32_t i = 0; i < 1500; ++i) {
        // Sizes run from 0 to just under 5000, so chunks start at uneven places within pages, and
        // the file comes to about 3.7 million bytes. The fill changes from chunk to chunk, so
        // misplaced bytes show in the last comparison.
        std::vector<uint8_t> data(size_t(i * 37 % 5000), uint8_t(i));
        AppendBigEndian32(&png, uint32_t(data.size()));
        png.insert(png.end(), {'I', 'D', 'A', 'T'});
        png.insert(png.end(), data.begin(), data.end());
        png.insert(png.end(), {1, 2, 3, 4});
    }
    std::string folder;
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&folder)));
    std::string file = folder + PathSeparator() + "long.png";
    ASSERT_TRUE(IsDone(ReplaceFileContents(file, png)));
    FileView view{};
    ASSERT_TRUE(StatusIsDone(OpenFileView(file, UINT64_MAX, &view)));
    // This walk over ordinary memory has to come before the hook is set, since the hook is meant
    // for the pages of a view.
    std::vector<std::string> inMemory = Walked(png);
    // The hook is global and shared by later walks, so it is set just for this one and cleared
    // right after it.
    g_releaseWalkedBytes = ReleaseViewPagesWithin;
    std::vector<std::string> walked;
    WalkPngChunks(view.bytes, view.size, [&](const PngChunk& chunk) {
        walked.push_back(std::string(chunk.type) + " " + std::to_string(chunk.start) + " " +
                         std::to_string(chunk.length) + (chunk.whole ? " whole" : " cut"));
        return 1;
    });
    g_releaseWalkedBytes = nullptr;
    // The count is checked on its own, because two walks that both stopped early could still
    // agree.
    EXPECT_EQ(inMemory.size(), 1500u);
    EXPECT_EQ(walked, inMemory);
    // Pages that were let go must come back from the file with the same bytes when read again.
    // This has to run while the view is still open.
    EXPECT_EQ(std::vector<uint8_t>(view.bytes, view.bytes + view.size), png);
    // The view is closed before the file is removed, because Windows does not delete a file that
    // is still mapped; the folder goes last, once it is empty.
    CloseFileView(&view);
    EXPECT_TRUE(RemoveFilePath(file));
    EXPECT_TRUE(RemoveFolderPath(folder));
    ForgetPrivateFolder();
}
