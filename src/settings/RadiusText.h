// The radius edit's text turned into a radius: its leading decimal integer, read as "%d" reads
// one, and the clamps the options dialog applies when the user types and when the arrows step.
// Portable and bounded, so any bytes at all can be handed to it; used by the dialog procedure.
#pragma once

#include "settings/SettingsRecord.h"

#include <cstdint>

// The edit is read into a buffer this size (at most 29 characters and the terminating zero).
constexpr int32_t kRadiusTextCapacity = 30;
// The radius's range in the dialog, from the settings' table.
constexpr int32_t kRadiusMinimum = kSettingRanges[kSettingRadius].low;
constexpr int32_t kRadiusMaximum = kSettingRanges[kSettingRadius].high;

// Reads the leading decimal integer of text[0 ... capacity - 1]: white space, an optional sign,
// then digits, stopping at the first other byte, at a zero byte or at the capacity, whichever
// comes first. A number beyond 32 bits saturates to INT32_MAX or INT32_MIN. Returns 1 and stores
// the number; returns 0 and stores nothing when no digit follows the sign.
int ParseLeadingInteger(const char* text, int32_t capacity, int32_t* value);

// The radius once the user has typed `text` over a radius of `current`: 1 for an empty text,
// `current` for a text that starts with no number, otherwise the number clamped into 1 ... 100.
int32_t RadiusFromTypedText(const char* text, int32_t capacity, int32_t current);

// One arrow notification on `text`: the number, or `current` when the text starts with none
// (an empty text included), plus 1 for code 0 (up) or minus 1 for code 1 (down), then cut to
// `maximum` and after that raised to `minimum`. Other codes step nothing but still clamp.
int32_t RadiusFromSpin(const char* text, int32_t capacity, int32_t current, int32_t code,
                       int32_t maximum, int32_t minimum);
