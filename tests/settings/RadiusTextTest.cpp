// Reading the radius edit's text: "%d" leading-integer semantics, saturation beyond 32 bits,
// the typing and arrow rules, and reads that never leave the buffer.
#include "settings/RadiusText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {
// The text copied into a heap block of exactly `capacity` bytes, with no terminating zero when
// the text fills it, so a sanitizer reports any read past the end.
std::unique_ptr<char[]> ExactBuffer(const std::string& text, int32_t capacity) {
    std::unique_ptr<char[]> buffer(new char[capacity > 0 ? capacity : 1]);
    std::memset(buffer.get(), 0, capacity > 0 ? capacity : 1);
    std::memcpy(buffer.get(), text.data(), std::min<size_t>(text.size(), capacity));
    return buffer;
}

bool Parse(const std::string& text, int32_t* value) {
    auto buffer = ExactBuffer(text, static_cast<int32_t>(text.size()));
    return ParseLeadingInteger(buffer.get(), static_cast<int32_t>(text.size()), value) == 1;
}
} // namespace

TEST(RadiusTextTest, LeadingIntegerAsPercentDReadsIt) {
    const struct {
        std::string text;
        bool found;
        int32_t value;
    } cases[] = {
        {"36", true, 36},
        {"  7", true, 7},
        {std::string(" \t\n\v\f\r5"), true, 5},
        {"+5", true, 5},
        {"-0", true, 0},
        {"-12x", true, -12},
        {"12abc", true, 12},
        {"007", true, 7},
        {"4 5", true, 4},
        {std::string("1\0"
                     "99",
                     4),
         true, 1},
        {"2147483647", true, INT32_MAX},
        {"2147483648", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"-2147483649", true, INT32_MIN},
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
        {std::string(29, '9'), true, INT32_MAX},
        {"0000000000000000000000000042", true, 42},
        {"", false, 0},
        {"abc", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"+-5", false, 0},
        {"- 5", false, 0},
        {"   ", false, 0},
        {"x12", false, 0},
        {"\xA0"
         "5",
         false, 0},
        {std::string("\0"
                     "5",
                     2),
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        int32_t value = -777;
        EXPECT_EQ(Parse(c.text, &value), c.found);
        EXPECT_EQ(value, c.found ? c.value : -777) << "nothing is stored without a number";
    }
}

TEST(RadiusTextTest, AgreesWithTheLibraryWhereItsResultIsDefined) {
    // Up to nine digits, so the library's own result never overflows.
    const char alphabet[] = {' ', '\t', '+', '-', '0', '1', '5', '9', 'a', '.', '\0'};
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int digits = 0;
        int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int k = 0; k < length; ++k) {
            char c =
                alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 1)(random)];
            if (c >= '0' && c <= '9' && ++digits > 9)
                c = 'a';
            text += c;
        }
        std::string terminated = text + '\0';
        int library = 0;
        bool libraryFound = std::sscanf(terminated.c_str(), "%d", &library) == 1;
        int32_t ours = 0;
        ASSERT_EQ(Parse(text, &ours), libraryFound) << "'" << text << "'";
        if (libraryFound)
            ASSERT_EQ(ours, library) << "'" << text << "'";
    }
}

TEST(RadiusTextTest, NeverReadsPastTheCapacity) {
    // Each text fills its buffer exactly; the answer depends only on the bytes inside it.
    const struct {
        std::string text;
        int32_t capacity;
        bool found;
        int32_t value;
    } cases[] = {
        {"123456", 3, true, 123}, {"   ", 3, false, 0}, {"+", 1, false, 0}, {"-", 1, false, 0},
        {"12", 2, true, 12},      {"  9", 3, true, 9},  {"5", 0, false, 0}, {"5", -4, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "' in " + std::to_string(c.capacity));
        auto buffer = ExactBuffer(c.text, c.capacity);
        int32_t value = -1;
        EXPECT_EQ(ParseLeadingInteger(buffer.get(), c.capacity, &value), c.found ? 1 : 0);
        if (c.found)
            EXPECT_EQ(value, c.value);
    }
    // The typing and arrow paths read within the capacity too, down to none at all.
    auto full = ExactBuffer(std::string(kRadiusTextCapacity, '7'), kRadiusTextCapacity);
    EXPECT_EQ(RadiusFromTypedText(full.get(), kRadiusTextCapacity, 5), 100);
    EXPECT_EQ(RadiusFromSpin(full.get(), kRadiusTextCapacity, 5, 1, 100, 1), 100);
    EXPECT_EQ(RadiusFromTypedText(nullptr, 0, 5), 1);
    EXPECT_EQ(RadiusFromSpin(nullptr, 0, 5, 0, 100, 1), 6);
}

TEST(RadiusTextTest, TypedTextSetsTheRadius) {
    const struct {
        const char* text;
        int32_t current;
        int32_t radius;
    } cases[] = {
        {"", 50, 1},       {"0", 50, 1},     {"-5", 50, 1},           {"1", 50, 1},
        {"100", 50, 100},  {"250", 50, 100}, {"36px", 50, 36},        {"abc", 42, 42},
        {"  ", 42, 42},    {"-", 42, 42},    {"99999999999", 5, 100}, {"-99999999999", 5, 1},
        {"abc", 500, 500}, // a text with no number keeps even an unclamped radius
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto buffer = ExactBuffer(c.text, kRadiusTextCapacity);
        EXPECT_EQ(RadiusFromTypedText(buffer.get(), kRadiusTextCapacity, c.current), c.radius);
    }
}

TEST(RadiusTextTest, ArrowsStepThenClamp) {
    const struct {
        const char* text;
        int32_t current;
        int32_t code;
        int32_t radius;
    } cases[] = {
        {"250", 100, 0, 100},
        {"1", 1, 1, 1},
        {"50", 50, 0, 51},
        {"50", 50, 1, 49},
        {"50", 50, 8, 50},
        {"50", 50, 4, 50},
        {"0", 1, 8, 1},
        {"0", 1, 0, 1},
        {"100", 100, 0, 100},
        {"abc", 42, 0, 43},
        {"abc", 42, 8, 42},
        {"", 42, 8, 42},
        {"", 42, 1, 41},
        {"", 1, 1, 1},
        {"abc", 500, 8, 100},
        {"2147483647", 5, 0, 100},
        {"-2147483648", 5, 1, 1},
        {"99999999999", 5, 1, 100},
        {"-99999999999", 5, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " code " + std::to_string(c.code));
        auto buffer = ExactBuffer(c.text, kRadiusTextCapacity);
        EXPECT_EQ(RadiusFromSpin(buffer.get(), kRadiusTextCapacity, c.current, c.code, 100, 1),
                  c.radius);
    }
    // The maximum is applied first, then the minimum.
    auto buffer = ExactBuffer("7", kRadiusTextCapacity);
    EXPECT_EQ(RadiusFromSpin(buffer.get(), kRadiusTextCapacity, 0, 8, 5, 10), 10);
}
