// The three sliders of the options dialog (blur, tone, degree): how one scroll notification
// moves a slider's field. Portable; the dialog procedure applies it and redraws the bar.
#pragma once

#include <cstdint>

// The field after notification `code` with thumb position `thumb` (the high word of the
// notification): codes 0 and 2 step down by 1 to no less than 0, codes 1 and 3 step up by 1 to
// no more than `maximum`, codes 4 and 5 take `thumb` as a signed 16-bit number clamped into
// 0 ... maximum; any other code leaves the field. A page step moves by 1, like a line step.
int32_t StepSliderField(int32_t field, int32_t code, uint16_t thumb, int32_t maximum);

// 1 for the codes after which the bar is moved to the field (0 ... 5), else 0.
int SliderCodeMovesBar(int32_t code);
