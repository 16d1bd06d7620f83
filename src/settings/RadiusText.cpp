// Reading the radius edit's text.
#include "settings/RadiusText.h"

namespace {
// The white space "%d" skips in the C locale; fixed here so no locale can change the result.
bool IsFormatSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// One past INT32_MAX: once a magnitude reaches it the result is saturated whatever follows.
constexpr int64_t kSaturatedMagnitude = int64_t{INT32_MAX} + 1;

int32_t ClampRadius(int64_t value) {
    if (value < kRadiusMinimum)
        return kRadiusMinimum;
    return value < kRadiusMaximum ? static_cast<int32_t>(value) : kRadiusMaximum;
}
} // namespace

int ParseLeadingInteger(const char* text, int32_t capacity, int32_t* value) {
    int32_t at = 0;
    while (at < capacity && IsFormatSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < capacity && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= capacity || !IsDecimalDigit(text[at]))
        return 0;
    int64_t magnitude = 0;
    for (; at < capacity && IsDecimalDigit(text[at]); ++at) {
        // Held at the saturation point, the magnitude cannot overflow however many digits follow.
        if (magnitude < kSaturatedMagnitude)
            magnitude = magnitude * 10 + (text[at] - '0');
    }
    if (magnitude > kSaturatedMagnitude)
        magnitude = kSaturatedMagnitude;
    if (negative)
        *value = static_cast<int32_t>(-magnitude);
    else
        *value = magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
    return 1;
}

int32_t RadiusFromTypedText(const char* text, int32_t capacity, int32_t current) {
    if (capacity <= 0 || text[0] == '\0')
        return kRadiusMinimum;
    int32_t number = 0;
    if (!ParseLeadingInteger(text, capacity, &number))
        return current;
    return ClampRadius(number);
}

int32_t RadiusFromSpin(const char* text, int32_t capacity, int32_t current, int32_t code,
                       int32_t maximum, int32_t minimum) {
    int32_t number = 0;
    // 64 bits: a step from a saturated number must not overflow before the clamp.
    int64_t value = ParseLeadingInteger(text, capacity, &number) ? number : current;
    if (code == 0)
        value += 1;
    else if (code == 1)
        value -= 1;
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return static_cast<int32_t>(value);
}
