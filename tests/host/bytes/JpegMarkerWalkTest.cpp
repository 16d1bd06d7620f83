// The JPEG marker walk on a small hand-made file: an APP1, a fill byte, a DQT, a scan whose
// entropy-coded data holds a stuffed zero and a restart marker, EOI. Then stray bytes (passed
// over or not), lengths below two, files cut inside a segment or its length, and a walk the
// visitor stops.
#include "bytes/JpegMarkerWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// SOI; APP1 (length 4) at 2; a fill byte at 8; DQT (length 3) at 9; SOS (length 2) at 14; its
// data 11 FF00 22 FFD0 33 from 18; EOI at 25. 27 bytes.
std::vector<uint8_t> SmallJpeg() {
    // The cases below damage this file by position: bytes 4 and 5 are APP1's length, 11 and 12 are
    // DQT's. A byte added or taken out here moves those places and the expected offsets with them.
    return {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xFF, 0xDB, 0x00, 0x03, 0xCC,
            0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD0, 0x33, 0xFF, 0xD9};
}

struct Walk {
    JpegWalkEnd end;
    std::vector<std::string> markers; // "code start length end", "cut" added when not whole
};

// The high four bits come first, so 0xE1 gives "E1".
std::string Hex(uint8_t code) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[code >> 4], digits[code & 15]};
}

// The default of 100 is more markers than these small files hold, so the visitor lets the walk run
// to its own end unless a test asks for less.
Walk WalkOf(const std::vector<uint8_t>& bytes, int skipStrayBytes, int stopAfter = 100) {
    Walk walk{kJpegWalkCut, {}};
    walk.end =
        WalkJpegMarkers(bytes.data(), bytes.size(), skipStrayBytes, [&](const JpegMarker& marker) {
            // A segment's length counts its own two bytes but not the marker's: APP1 at 2 with
            // length 4 ends at 2 + 2 + 4 = 8. A marker that stands alone has length 0 and ends two
            // bytes after its start.
            walk.markers.push_back(Hex(marker.code) + " " + std::to_string(marker.start) + " " +
                                   std::to_string(marker.length) + " " +
                                   std::to_string(marker.end) + (marker.whole ? "" : " cut"));
            // The marker is counted before the answer, so with stopAfter 2 the second one is still
            // recorded and then ends the walk.
            return int(walk.markers.size()) < stopAfter;
        });
    return walk;
}

// SOI is not listed, and DQT starts at 9 because the fill byte at 8 is not part of it. From 18 to
// 25 nothing is reported: the stuffed zero and the restart marker belong to the scan's data.
const std::vector<std::string> kAll = {"E1 2 4 8", "DB 9 3 14", "DA 14 2 18", "D9 25 0 27"};
} // namespace

TEST(JpegMarkerWalkTest, ASmallFileWalksMarkerByMarkerToTheEndOfImage) {
    // Neither the fill byte nor the scan's data counts as stray, so both settings must give the
    // same walk.
    for (int skip = 0; skip <= 1; ++skip) {
        Walk walk = WalkOf(SmallJpeg(), skip);
        EXPECT_EQ(walk.end, kJpegWalkImageEnd);
        EXPECT_EQ(walk.markers, kAll);
    }
}

// The length rows sit on both sides of the file's end at 27. APP1's length starts at 4, so 23 ends
// at 27 and is whole, yet the walk is still cut because no EOI follows; 24 ends at 28 and is cut.
TEST(JpegMarkerWalkTest, DamagedAndCutFilesEndTheWalkWithTheirReason) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        int skipStrayBytes;
        JpegWalkEnd end;
        // A segment whose length can be read is listed even when its data is missing, with the end
        // it claims: 4 + 65535 = 65539. When the length itself is cut or below 2, the marker is
        // not listed.
        std::vector<std::string> markers;
    } cases[] = {
        {"a stray byte, not passed over",
         [](std::vector<uint8_t>* j) { j->insert(j->begin() + 8, 0x00); },
         0,
         kJpegWalkStrayByte,
         {"E1 2 4 8"}},
        {"a stray byte, passed over",
         [](std::vector<uint8_t>* j) { j->insert(j->begin() + 8, 0x00); },
         1,
         kJpegWalkImageEnd,
         {"E1 2 4 8", "DB 10 3 15", "DA 15 2 19", "D9 26 0 28"}},
        {"a length of 1",
         [](std::vector<uint8_t>* j) { (*j)[12] = 0x01; },
         1,
         kJpegWalkBrokenLength,
         {"E1 2 4 8"}},
        {"a length of 0",
         [](std::vector<uint8_t>* j) { (*j)[12] = 0x00; },
         0,
         kJpegWalkBrokenLength,
         {"E1 2 4 8"}},
        {"a length one past the end",
         [](std::vector<uint8_t>* j) { (*j)[5] = 24; },
         0,
         kJpegWalkCut,
         {"E1 2 24 28 cut"}},
        {"a length to the very end",
         [](std::vector<uint8_t>* j) { (*j)[5] = 23; },
         0,
         kJpegWalkCut,
         {"E1 2 23 27"}},
        {"the largest length",
         [](std::vector<uint8_t>* j) { (*j)[4] = (*j)[5] = 0xFF; },
         0,
         kJpegWalkCut,
         {"E1 2 65535 65539 cut"}},
        {"cut inside the DQT",
         [](std::vector<uint8_t>* j) { j->resize(13); },
         0,
         kJpegWalkCut,
         {"E1 2 4 8", "DB 9 3 14 cut"}},
        {"cut inside the DQT's length",
         [](std::vector<uint8_t>* j) { j->resize(12); },
         0,
         kJpegWalkCut,
         {"E1 2 4 8"}},
        {"cut after the DQT's marker",
         [](std::vector<uint8_t>* j) { j->resize(11); },
         0,
         kJpegWalkCut,
         {"E1 2 4 8"}},
        {"cut inside the scan's data",
         [](std::vector<uint8_t>* j) { j->resize(24); },
         0,
         kJpegWalkCut,
         {"E1 2 4 8", "DB 9 3 14", "DA 14 2 18"}},
        {"no EOI",
         [](std::vector<uint8_t>* j) { j->resize(25); },
         0,
         kJpegWalkCut,
         {"E1 2 4 8", "DB 9 3 14", "DA 14 2 18"}},
        {"EOI's 0xFF alone",
         [](std::vector<uint8_t>* j) { j->resize(26); },
         0,
         kJpegWalkCut,
         {"E1 2 4 8", "DB 9 3 14", "DA 14 2 18"}},
        {"markers that stand alone between segments",
         [](std::vector<uint8_t>* j) {
             // RST0, a second SOI and TEM go in before the fill byte. Each takes two bytes and has
             // no length, so DQT moves by six, from 9 to 15, and the second SOI neither ends nor
             // restarts the walk.
             j->insert(j->begin() + 8, {0xFF, 0xD0, 0xFF, 0xD8, 0xFF, 0x01});
         },
         0,
         kJpegWalkImageEnd,
         {"E1 2 4 8", "D0 8 0 10", "D8 10 0 12", "01 12 0 14", "DB 15 3 20", "DA 20 2 24",
          "D9 31 0 33"}},
        {"SOI alone", [](std::vector<uint8_t>* j) { j->resize(2); }, 0, kJpegWalkCut, {}},
        {"nothing", [](std::vector<uint8_t>* j) { j->clear(); }, 0, kJpegWalkCut, {}},
    };
    for (const Case& c : cases) {
        // Each row damages a fresh copy, so the rows do not depend on their order.
        std::vector<uint8_t> jpeg = SmallJpeg();
        c.damage(&jpeg);
        Walk walk = WalkOf(jpeg, c.skipStrayBytes);
        EXPECT_EQ(walk.end, c.end) << c.what;
        EXPECT_EQ(walk.markers, c.markers) << c.what;
    }
}

TEST(JpegMarkerWalkTest, TheVisitorEndsTheWalk) {
    Walk walk = WalkOf(SmallJpeg(), 0, 2);
    EXPECT_EQ(walk.end, kJpegWalkStopped);
    EXPECT_EQ(walk.markers, (std::vector<std::string>{"E1 2 4 8", "DB 9 3 14"}));
}

TEST(JpegMarkerWalkTest, EntropyCodedDataEndsAtTheNextMarkerOnly) {
    struct Case {
        std::vector<uint8_t> bytes;
        // Where the data ends: the 0xFF that begins the next marker, or the size when none comes.
        // In a run of fill bytes it is the first 0xFF, unlike the walk's marker start, which is
        // the last one.
        size_t end;
    } cases[] = {
        {{0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD9}, 4}, // a stuffed zero passed over
        {{0x11, 0xFF, 0xD7, 0xFF, 0xC4}, 3},       // RST7 passed over, DHT not
        {{0x11, 0xFF, 0xFF, 0xD9}, 1},             // a fill byte starts the marker
        {{0x11, 0x22, 0xFF}, 3},                   // no marker: the end of the bytes
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndOfJpegEntropyData(c.bytes.data(), c.bytes.size(), 0), c.end);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(JpegMarkerStandsAlone(uint8_t(code)),
                  code == 0x01 || (code >= 0xD0 && code <= 0xD9))
            << code;
}

// C4 (DHT), C8 (reserved) and CC (DAC) lie among the frame codes but do not start a frame. Taking
// one for a frame header would read a size from the wrong bytes.
TEST(JpegMarkerWalkTest, FrameHeadersAreTheStartOfFrameCodesOnly) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(IsJpegFrameMarker(uint8_t(code)),
                  code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
            << code;
}
