// How one scroll notification moves a slider's field: steps of one, thumb positions as signed
// 16-bit numbers, clamps at both ends, and fields from a damaged file at the 32-bit limits.
#include "settings/SliderStep.h"

#include <gtest/gtest.h>

#include <string>

TEST(SliderStepTest, EachCodeMovesTheFieldAsTheDialogDoes) {
    const struct {
        int32_t field;
        int32_t code;
        uint16_t thumb;
        int32_t maximum;
        int32_t result;
    } cases[] = {
        {5, 0, 0, 10, 4},
        {5, 2, 0, 10, 4},
        {0, 0, 0, 10, 0},
        {0, 2, 0, 10, 0},
        {5, 1, 0, 10, 6},
        {9, 3, 0, 10, 10},
        {10, 1, 0, 10, 10},
        {80, 3, 0, 100, 81},
        {80, 2, 0, 100, 79},
        {60, 4, 200, 359, 200},
        {60, 5, 359, 359, 359},
        {60, 5, 400, 359, 359},
        {60, 4, 0x7FFF, 359, 359},
        {60, 5, 0xFFFF, 359, 0},
        {60, 5, 40000, 359, 0},
        {60, 4, 0x8000, 359, 0},
        {60, 4, 0, 359, 0},
        {60, 6, 300, 359, 60},
        {60, 7, 300, 359, 60},
        {60, 8, 300, 359, 60},
        {1000, 8, 0, 359, 1000},
        {60, 0xFFFF, 3, 359, 60},
        {50, 1, 0, 10, 10},
        {50, 0, 0, 10, 49},
        {-5, 1, 0, 10, -4},
        {-5, 0, 0, 10, 0},
        {-5, 4, 3, 10, 3},
        {INT32_MIN, 0, 0, 10, 0},
        {INT32_MAX, 1, 0, 10, 10},
        {INT32_MIN, 1, 0, 10, INT32_MIN + 1},
        {INT32_MAX, 0, 0, 10, INT32_MAX - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " code " + std::to_string(c.code) + " thumb " +
                     std::to_string(c.thumb));
        EXPECT_EQ(StepSliderField(c.field, c.code, c.thumb, c.maximum), c.result);
    }
}

TEST(SliderStepTest, OnlyCodesUpToFiveMoveTheBar) {
    for (int32_t code = -1; code <= 9; ++code)
        EXPECT_EQ(SliderCodeMovesBar(code), code >= 0 && code <= 5 ? 1 : 0) << code;
    EXPECT_EQ(SliderCodeMovesBar(0xFFFF), 0);
}
