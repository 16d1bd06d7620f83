// The blend formulas: the worked example, the neutral gray, tone 0 and damaged tones.
#include "blend/ToneBlend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(ToneBlendTest, WorkedExampleAtDefaultTone) {
    EXPECT_EQ(BlendWeight(0, 80), 80);
    EXPECT_EQ(BlendWeight(240, 80), 70);
    EXPECT_EQ(BlendByte(240, 100, 70), 198);
    for (int s = 0; s < 256; ++s)
        EXPECT_EQ(BlendByte(0, uint8_t(s), 80), s / 5);
}

TEST(ToneBlendTest, NeutralGrayAndToneZeroGiveTheSource) {
    for (int tone : {0, 1, 80, 100, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(BlendWeight(128, tone), 0);
        for (int s = 0; s < 256; s += 7)
            EXPECT_EQ(BlendByte(128, uint8_t(s), BlendWeight(128, tone)), s);
    }
    for (int m = 0; m < 256; ++m)
        for (int s = 0; s < 256; s += 5)
            EXPECT_EQ(BlendByte(uint8_t(m), uint8_t(s), BlendWeight(uint8_t(m), 0)), s);
}

TEST(ToneBlendTest, WeightComesFromTheFirstReliefByte) {
    std::vector<uint8_t> relief = {0, 128, 128, 255, 255, 0};
    const std::vector<uint8_t> source = {50, 60, 70, 80, 90, 100};
    BlendRow(relief.data(), source.data(), 2, 100);
    // Pixel 0: e = 100, so the relief itself; pixel 1: e = (127 x 100) / 128 = 99.
    const std::vector<uint8_t> expected = {
        0, 128, 128, (255 * 99 + 80) / 100, (255 * 99 + 90) / 100, (0 * 99 + 100) / 100};
    EXPECT_EQ(relief, expected);
}

TEST(ToneBlendTest, DamagedTonesKeepTheLowEightBits) {
    // tone 1000: e = 1000 for relief 0, out = s x (100 - 1000) / 100, truncated, low 8 bits.
    EXPECT_EQ(BlendWeight(0, 1000), 1000);
    EXPECT_EQ(BlendByte(0, 10, 1000), uint8_t(-90));
    // Products past 32 bits are exact in 64 bits.
    int64_t e = BlendWeight(255, INT32_MAX);
    EXPECT_EQ(e, int64_t{127} * INT32_MAX / 128);
    EXPECT_EQ(BlendByte(255, 3, e), uint8_t((255 * e + 3 * (100 - e)) / 100));
    EXPECT_EQ(BlendWeight(0, INT32_MIN), -int64_t{INT32_MAX} - 1);
}

TEST(ToneBlendTest, FastRowMatchesThePlainRow) {
    // Relief rows that are not gray too: the weight must still come from the first byte.
    std::mt19937 random(31);
    const int32_t tones[] = {0, 1, 2, 50, 79, 80, 99, 100, 101, -1, 1000, INT32_MAX, INT32_MIN};
    for (int32_t tone : tones) {
        for (int32_t width : {1, 2, 7, 64, 333}) {
            std::vector<uint8_t> relief(3 * size_t(width)), source(3 * size_t(width));
            for (size_t i = 0; i < relief.size(); ++i) {
                relief[i] = static_cast<uint8_t>(random() % 4 == 0 ? 128 : random());
                source[i] = static_cast<uint8_t>(random());
            }
            std::vector<uint8_t> plain = relief, fast = relief;
            BlendRow(plain.data(), source.data(), width, tone);
            BlendRowFast(fast.data(), source.data(), width, tone);
            EXPECT_EQ(fast, plain) << "tone " << tone << " width " << width;
        }
    }
    // Every relief byte against every source byte at every tone of the dialog.
    std::vector<uint8_t> relief, source;
    for (int m = 0; m < 256; ++m) {
        for (int s = 0; s < 256; ++s) {
            relief.insert(relief.end(), {uint8_t(m), uint8_t(m), uint8_t(m)});
            source.insert(source.end(), {uint8_t(s), uint8_t(255 - s), uint8_t(s ^ 0x55)});
        }
    }
    for (int32_t tone = 0; tone <= 100; ++tone) {
        std::vector<uint8_t> plain = relief, fast = relief;
        BlendRow(plain.data(), source.data(), 256 * 256, tone);
        BlendRowFast(fast.data(), source.data(), 256 * 256, tone);
        ASSERT_EQ(fast, plain) << "tone " << tone;
    }
}

TEST(ToneBlendTest, FastRowHandlesGrayRowsBrokenAnywhere) {
    // Gray rows of every length up to 40 pixels with one pixel made non-gray in every place
    // and every byte: chunks taken 16 bytes at a time must stop and finish the row exactly.
    std::mt19937 random(8);
    for (int32_t width = 1; width <= 40; ++width) {
        for (int32_t broken = -1; broken < 3 * width; ++broken) {
            std::vector<uint8_t> relief, source(3 * size_t(width));
            for (int32_t j = 0; j < width; ++j) {
                uint8_t gray = static_cast<uint8_t>(random());
                relief.insert(relief.end(), {gray, gray, gray});
            }
            if (broken >= 0)
                relief[broken] = static_cast<uint8_t>(relief[broken] + 1 + random() % 255);
            for (uint8_t& byte : source)
                byte = static_cast<uint8_t>(random());
            std::vector<uint8_t> plain = relief, fast = relief;
            BlendRow(plain.data(), source.data(), width, 73);
            BlendRowFast(fast.data(), source.data(), width, 73);
            ASSERT_EQ(fast, plain) << "width " << width << " broken byte " << broken;
        }
    }
}

namespace {
// The relief written out pixel by pixel from stored compact bytes, then the plain row blend.
std::vector<uint8_t> PlainBlendOfStoredGray(const std::vector<uint8_t>& stored,
                                            const std::vector<uint8_t>& source, int32_t tone) {
    std::vector<uint8_t> result;
    for (uint8_t byte : stored)
        result.insert(result.end(), 3, static_cast<uint8_t>(byte ^ 0x80));
    BlendRow(result.data(), source.data(), static_cast<int32_t>(stored.size()), tone);
    return result;
}
} // namespace

TEST(ToneBlendTest, StoredGrayRowMatchesThePlainRow) {
    // Every stored byte against every source byte at every tone of the dialog, and damaged tones.
    std::vector<uint8_t> stored, source;
    for (int m = 0; m < 256; ++m) {
        for (int s = 0; s < 256; ++s) {
            stored.push_back(uint8_t(m));
            source.insert(source.end(), {uint8_t(s), uint8_t(255 - s), uint8_t(s ^ 0x55)});
        }
    }
    std::vector<int32_t> tones = {-1, 101, 1000, INT32_MAX, INT32_MIN};
    for (int32_t tone = 0; tone <= 100; ++tone)
        tones.push_back(tone);
    for (int32_t tone : tones) {
        std::vector<uint8_t> fast = source;
        BlendStoredGrayRow(fast.data(), source.data(), stored.data(), 256 * 256, tone);
        ASSERT_EQ(fast, PlainBlendOfStoredGray(stored, source, tone)) << "tone " << tone;
    }
    // Every length up to 40 pixels, so that eight pixels at a time end anywhere; nothing is
    // written past the last pixel.
    std::mt19937 random(9);
    for (int32_t count = 0; count <= 40; ++count) {
        std::vector<uint8_t> row(static_cast<size_t>(count)), from(3 * size_t(count) + 3);
        for (uint8_t& byte : row)
            byte = static_cast<uint8_t>(random());
        for (uint8_t& byte : from)
            byte = static_cast<uint8_t>(random());
        std::vector<uint8_t> fast = from;
        BlendStoredGrayRow(fast.data(), from.data(), row.data(), count, 80);
        std::vector<uint8_t> plain = PlainBlendOfStoredGray(row, from, 80);
        plain.insert(plain.end(), from.end() - 3, from.end());
        ASSERT_EQ(fast, plain) << "count " << count;
    }
}
