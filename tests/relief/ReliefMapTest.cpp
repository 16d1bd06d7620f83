// The relief drawing and smoothing, as a run makes them in the compact form: hand-worked values,
// small maps, and the reference formulas.
#include "relief/ReliefDrawing.h"
#include "relief/ReliefSpans.h"
#include "relief/RimShades.h"
#include "settings/ReliefSettings.h"
#include "support/ReliefReference.h"
#include "support/TestSupport.h"
#include "support/WorkBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {
std::vector<uint8_t> DrawGray(int32_t width, int32_t height, ReliefSettings settings) {
    return CompactReliefGray(width, height, settings);
}

ReliefSettings WithBlur(int32_t radius, int32_t blur, int32_t degree) {
    return ReliefSettings{radius, 12, 80, blur, degree};
}
} // namespace

TEST(RimShadeTest, HandWorkedDirections) {
    struct Case {
        int32_t dx, dy, degree;
        int value;
    } cases[] = {
        {1, 0, 60, 80},   // right
        {-1, 0, 60, 160}, // left
        {0, 1, 60, 40},   // down
        {0, -1, 60, 201}, // up: 3.14159 puts t just below 30 (full pi would give 200)
        {5, 0, 0, 0},
        {-5, 0, 0, 240},
        {1, 1, 60, 20},
        {-1, 1, 60, 100},
        {-1, -1, 60, 218},
        {1, -1, 60, 141},
        // Far out of range: t leaves 0 ... 359 and the low 8 bits of the value are kept.
        // degree -1000: t = 1180, once corrected 820, k = 640, 853 kept as 85.
        {1, 0, -1000, 85},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RimShade(c.dx, c.dy, c.degree), c.value)
            << c.dx << "," << c.dy << " degree " << c.degree;
}

TEST(ReliefMapTest, DefaultDiscOnHundredSquare) {
    std::vector<uint8_t> gray = DrawGray(100, 100, WithBlur(36, 0, 60));
    ASSERT_EQ(gray.size(), 10000u);
    for (int r = 0; r < 100; ++r) {
        for (int x = 0; x < 100; ++x) {
            int dx = x - 50, dy = r - 50, d = dx * dx + dy * dy;
            int expected = (d >= 196 && d < 2500) ? RimShade(dx, dy, 60) : 128;
            ASSERT_EQ(gray[r * 100 + x], expected) << "x " << x << " row " << r;
        }
    }
    EXPECT_EQ(gray[50 * 100 + 99], 80);       // dx 49, d = 2401: the outer edge, right
    EXPECT_EQ(gray[50 * 100 + 0], 128);       // dx -50, d = 2500: outside
    EXPECT_EQ(gray[50 * 100 + 50 + 14], 80);  // d = 196: the rim's inner edge
    EXPECT_EQ(gray[50 * 100 + 50 + 13], 128); // d = 169: the flat top
}

TEST(ReliefMapTest, SmallMapsAreFlat) {
    struct Case {
        int32_t width, height, radius;
    } cases[] = {{9, 9, 36}, {1, 1, 36}, {1, 1, 1}, {7, 3, 0}, {7, 3, -4}, {0, 5, 1}, {5, 0, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> gray = DrawGray(c.width, c.height, WithBlur(c.radius, 1, 60));
        EXPECT_EQ(gray, std::vector<uint8_t>(size_t(c.width) * c.height, 128))
            << c.width << "x" << c.height << " radius " << c.radius;
    }
}

TEST(ReliefMapTest, FiveByFiveRimDrawnAndSmoothedOnce) {
    // R = 2, inner = 1: the eight neighbours of the centre form the rim.
    const std::vector<uint8_t> drawn = {
        128, 128, 128, 128, 128, //
        128, 218, 201, 141, 128, //
        128, 160, 128, 80,  128, //
        128, 100, 40,  20,  128, //
        128, 128, 128, 128, 128,
    };
    // Worked by hand, in order: each window reads the row above and the left neighbour smoothed.
    const std::vector<uint8_t> smoothed = {
        128, 128, 128, 128, 128, //
        128, 150, 138, 125, 128, //
        128, 122, 100, 99,  128, //
        128, 111, 97,  106, 128, //
        128, 128, 128, 128, 128,
    };
    EXPECT_EQ(DrawGray(5, 5, WithBlur(1, 0, 60)), drawn);
    EXPECT_EQ(DrawGray(5, 5, WithBlur(1, 1, 60)), smoothed);
    EXPECT_EQ(DrawGray(5, 5, WithBlur(1, -3, 60)), drawn);
}

TEST(ReliefMapTest, SmoothingLeavesFlatAreasAndThinMapsAlone) {
    EXPECT_EQ(SmoothWindowValue(9 * 128), 128);
    const int32_t sizes[][2] = {{9, 2}, {2, 9}, {1, 7}, {7, 1}};
    for (const auto& size : sizes) {
        // radius 1 on a thin map still draws rim pixels; smoothing must not touch them.
        ReliefSettings settings = WithBlur(1, 0, 30);
        std::vector<uint8_t> drawn = DrawGray(size[0], size[1], settings);
        settings.blur = 5;
        EXPECT_EQ(DrawGray(size[0], size[1], settings), drawn) << size[0] << "x" << size[1];
    }
}

TEST(ReliefMapTest, SmoothingKeepsBorderRowsAndColumns) {
    ReliefSettings settings = WithBlur(6, 0, 200);
    std::vector<uint8_t> drawn = DrawGray(13, 10, settings);
    settings.blur = 4;
    std::vector<uint8_t> smoothed = DrawGray(13, 10, settings);
    for (int r = 0; r < 10; ++r)
        for (int x = 0; x < 13; ++x)
            if (r == 0 || r == 9 || x == 0 || x == 12)
                EXPECT_EQ(smoothed[r * 13 + x], drawn[r * 13 + x]);
    EXPECT_NE(smoothed, drawn);
}

TEST(ReliefMapTest, MatchesTheReferenceOnRandomSizesAndSettings) {
    std::mt19937 random(20261230);
    for (int i = 0; i < 400; ++i) {
        int32_t width = std::uniform_int_distribution<int32_t>(1, 70)(random);
        int32_t height = std::uniform_int_distribution<int32_t>(1, 70)(random);
        ReliefSettings settings = MakeRandomSettings(random);
        ASSERT_EQ(DrawGray(width, height, settings), ReferenceReliefMap(width, height, settings))
            << width << "x" << height << " radius " << settings.radius << " blur " << settings.blur
            << " degree " << settings.degree;
    }
}

TEST(ReliefMapTest, ExtremeSettingsStayDefined) {
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -46341, -1, 0, 46341, 1000000, INT32_MAX};
    for (int32_t radius : values) {
        for (int32_t degree : values) {
            ReliefSettings settings = WithBlur(radius, 1, degree);
            ASSERT_EQ(DrawGray(31, 24, settings), ReferenceReliefMap(31, 24, settings))
                << "radius " << radius << " degree " << degree;
        }
    }
}

namespace {
// The map's gray values next to the pixels the extent allows to differ from 128.
void ExpectWithinExtent(const std::vector<uint8_t>& gray, int32_t width, int32_t height,
                        const ReliefExtent& extent) {
    for (int32_t r = 0; r < height; ++r) {
        int32_t spans[4];
        int count = ReliefRowSpans(&extent, width, height, r, spans);
        for (int32_t x = 0; x < width; ++x) {
            bool inside = false;
            for (int i = 0; i < count; ++i)
                inside = inside || (spans[2 * i] <= x && x <= spans[2 * i + 1]);
            if (!inside)
                ASSERT_EQ(gray[size_t(r) * width + x], 128) << "row " << r << " column " << x;
        }
    }
}

std::vector<uint8_t> DrawGrayWithExtent(int32_t width, int32_t height, ReliefSettings settings,
                                        ReliefExtent* extent) {
    return CompactReliefGray(width, height, settings, 0, 1, extent);
}

class ReliefMapRandomTest : public ::testing::TestWithParam<int> {};
} // namespace

// Thousands of sizes and settings, the map against the plain reference; and every pixel the
// visited extent leaves out is 128, which the form relies on when it stores only the columns
// near the rim.
TEST_P(ReliefMapRandomTest, MatchesTheReferenceOnSizesUpToThreeHundred) {
    std::mt19937 random(9100 + GetParam());
    for (int i = 0; i < 300; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ReliefSettings settings = MakeRandomSettings(random);
        ReliefExtent extent;
        std::vector<uint8_t> gray = DrawGrayWithExtent(width, height, settings, &extent);
        ASSERT_EQ(gray, ReferenceReliefMap(width, height, settings))
            << width << "x" << height << " radius " << settings.radius << " blur " << settings.blur
            << " degree " << settings.degree;
        ExpectWithinExtent(gray, width, height, extent);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReliefMapRandomTest, ::testing::Range(0, 8));

namespace {
struct MapBuffers {
    WorkBitmap* map;
    std::vector<uint8_t> scratch;
};

MapBuffers DrawPlainly(int32_t width, int32_t height, int32_t radius, int32_t degree) {
    MapBuffers buffers{CreateWorkBitmap(width, height),
                       std::vector<uint8_t>(9 * size_t(width) + 100)};
    DrawReliefRows(buffers.map, buffers.scratch.data(), width, height, radius, degree);
    return buffers;
}

} // namespace

// Large maps, where rim spans are long and one atan2 call shades many columns: span by span
// must give the bytes of testing and shading every pixel, with this build's own atan2.
TEST(ReliefMapTest, LargeMapsDrawnBySpansMatchPixelByPixel) {
    struct Case {
        int32_t width, height, radius, degree;
    } cases[] = {
        {2000, 1500, 36, 60},       {1501, 2001, 100, 0},         {1999, 1999, 1000, 359},
        {2048, 1024, 512, 200},     {1200, 1201, 700, 90},        {1700, 1300, 5, -1000},
        {1300, 1700, 300, 1000000}, {1024, 768, 2000, INT32_MIN},
    };
    for (const Case& c : cases) {
        MapBuffers plain = DrawPlainly(c.width, c.height, c.radius, c.degree);
        EXPECT_TRUE(DrawGray(c.width, c.height, ReliefSettings{c.radius, 12, 80, 0, c.degree}) ==
                    ReadReliefGray(plain.map))
            << c.width << "x" << c.height << " radius " << c.radius << " degree " << c.degree;
        ReleaseWorkBitmap(plain.map);
    }
}

// Each step's shade is the shade of every angle inside it, up to a hair from its boundaries,
// for degrees in and far outside 0 ... 359.
TEST(RimShadesTest, EveryStepHasTheShadeOfTheAnglesInside) {
    const double boundaryAngle = 3.14159 / 180.0;
    for (int32_t degree :
         {0, 1, 60, 90, 179, 180, 181, 270, 358, 359, 360, -1, -359, 721, -99999, 100000}) {
        RimShades shades;
        PrepareRimShades(&shades, degree);
        ASSERT_EQ(shades.usable, 1) << degree;
        for (int i = 0; i + 1 < kRimShadeBoundaries; ++i) {
            double low = (i - kRimShadeZeroBoundary) * boundaryAngle;
            for (double fraction : {1e-7, 0.25, 0.5, 0.75, 1 - 1e-7})
                ASSERT_EQ(shades.shade[i], ShadeOfAngle(low + fraction * boundaryAngle, degree))
                    << "degree " << degree << " step " << i << " at " << fraction;
            ASSERT_NEAR(shades.cosine[i], std::cos(low), 1e-13) << i;
            ASSERT_NEAR(shades.sine[i], std::sin(low), 1e-13) << i;
        }
    }
    RimShades far;
    PrepareRimShades(&far, 100001);
    EXPECT_EQ(far.usable, 0);
}

// Every degree, on maps whose rims cross whole degrees within a pixel (small discs) and far
// apart (large ones), some with an odd centre: drawn step by step, the bytes of atan2 for
// every pixel.
TEST(ReliefMapTest, EveryDegreeDrawnByStepsMatchesPixelByPixel) {
    std::vector<int32_t> everyDegree;
    for (int32_t degree = 0; degree < 360; ++degree)
        everyDegree.push_back(degree);
    for (int32_t degree : {-360, -181, 361, 1000, -99999, 100000, 100001, -100001})
        everyDegree.push_back(degree);
    const std::vector<int32_t> someDegrees = {0, 1, 45, 60, 90, 179, 180, 271, 359, -99999, 100001};
    struct Size {
        int32_t width, height, radius;
        const std::vector<int32_t>* degrees;
    } sizes[] = {
        {41, 37, 30, &everyDegree}, {256, 201, 60, &everyDegree}, {901, 900, 12, &someDegrees}};
    for (const Size& size : sizes) {
        for (int32_t degree : *size.degrees) {
            MapBuffers plain = DrawPlainly(size.width, size.height, size.radius, degree);
            bool same =
                DrawGray(size.width, size.height, ReliefSettings{size.radius, 12, 80, 0, degree}) ==
                ReadReliefGray(plain.map);
            ReleaseWorkBitmap(plain.map);
            ASSERT_TRUE(same) << size.width << "x" << size.height << " radius " << size.radius
                              << " degree " << degree;
        }
    }
}

// Pass by pass, the compact form against the plain pass over every row, until the map settles;
// and every value other than 128 lies within the extent the form visits.
TEST(ReliefMapTest, PassByPassTheCompactFormMatchesThePlainPass) {
    std::mt19937 random(777);
    for (int i = 0; i < 60; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ReliefSettings settings = MakeRandomSettings(random);
        MapBuffers plain = DrawPlainly(width, height, settings.radius, settings.degree);
        uint8_t* rows = plain.scratch.data();
        for (int32_t pass = 0; pass <= 40; ++pass) {
            settings.blur = pass;
            ReliefExtent visited;
            std::vector<uint8_t> gray = DrawGrayWithExtent(width, height, settings, &visited);
            std::vector<uint8_t> expected = ReadReliefGray(plain.map);
            ASSERT_TRUE(gray == expected)
                << width << "x" << height << " radius " << settings.radius << " pass " << pass;
            ExpectWithinExtent(gray, width, height, visited);
            SmoothReliefPass(plain.map, rows, rows + 3 * width, rows + 6 * width, width, height);
            if (ReadReliefGray(plain.map) == expected)
                break;
        }
        ReleaseWorkBitmap(plain.map);
    }
}

// Where the pass's bookkeeping meets the map's edges: maps with fewer rows than it looks ahead,
// widths too narrow for a run of four columns, tall and wide thin maps, and blurs that stop
// before, at and after the map settles.
TEST(ReliefMapTest, NarrowShortAndThinMapsMatchTheReference) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int32_t width = 1; width <= 9; ++width)
        for (int32_t height = 1; height <= 9; ++height)
            sizes.emplace_back(width, height);
    for (auto size : {std::pair<int32_t, int32_t>{3, 301},
                      {4, 257},
                      {5, 300},
                      {7, 199},
                      {301, 3},
                      {257, 4},
                      {299, 6},
                      {11, 13}})
        sizes.push_back(size);
    for (auto [width, height] : sizes) {
        for (int32_t radius : {1, 2, 4, 36, 150, -3}) {
            for (int32_t degree : {60, 333}) {
                for (int32_t blur : {1, 3, 40}) {
                    ReliefSettings settings = WithBlur(radius, blur, degree);
                    ASSERT_EQ(DrawGray(width, height, settings),
                              ReferenceReliefMap(width, height, settings))
                        << width << "x" << height << " radius " << radius << " degree " << degree
                        << " blur " << blur;
                }
            }
        }
    }
}

// A blur from a damaged file runs until a pass changes nothing, then stops: the map is the
// reference map after any larger number of passes.
TEST(ReliefMapTest, HugeBlurStopsOnceNothingChanges) {
    const int32_t sizes[][2] = {{37, 29}, {64, 64}, {90, 41}, {23, 120}, {3, 3}, {1, 50}};
    for (const auto& size : sizes) {
        ReliefSettings settings{9, 12, 80, 0, 75};
        std::vector<uint8_t> settled = ReferenceReliefMap(size[0], size[1], settings);
        std::vector<uint8_t> previous;
        for (int passes = 0; settled != previous; ++passes) {
            ASSERT_LT(passes, 5000) << "the reference does not settle";
            previous = settled;
            ReferenceSmoothPass(settled, size[0], size[1]);
        }
        settings.blur = INT32_MAX;
        EXPECT_EQ(DrawGray(size[0], size[1], settings), settled) << size[0] << "x" << size[1];
    }
}
