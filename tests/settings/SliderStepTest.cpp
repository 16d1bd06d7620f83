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

TEST(SliderStepTest, OnlyTheSteppingAndThumbCodesMoveTheBar) {
    // The scroll codes by their names in the platform's headers.
    const struct {
        int32_t code;
        const char* name;
        int moves;
    } codes[] = {
        {0, "SB_LINELEFT", 1},  {1, "SB_LINERIGHT", 1},     {2, "SB_PAGELEFT", 1},
        {3, "SB_PAGERIGHT", 1}, {4, "SB_THUMBPOSITION", 1}, {5, "SB_THUMBTRACK", 1},
        {6, "SB_LEFT", 0},      {7, "SB_RIGHT", 0},         {8, "SB_ENDSCROLL", 0},
        {-1, "no code", 0},     {9, "no code", 0},          {0xFFFF, "no code", 0},
    };
    for (const auto& c : codes)
        EXPECT_EQ(SliderCodeMovesBar(c.code), c.moves) << c.name << " (" << c.code << ")";
}
