// Moving a slider's field.
#include "settings/SliderStep.h"

int32_t StepSliderField(int32_t field, int32_t code, uint16_t thumb, int32_t maximum) {
    // 64 bits: a field read from a damaged file may sit at either end of the 32-bit range.
    int64_t value = field;
    switch (code) {
    case 0:
    case 2:
        value = value - 1 > 0 ? value - 1 : 0;
        break;
    case 1:
    case 3:
        value = value + 1 < maximum ? value + 1 : maximum;
        break;
    case 4:
    case 5:
        value = static_cast<int16_t>(thumb);
        if (value > maximum)
            value = maximum;
        if (value < 0)
            value = 0;
        break;
    default:
        break;
    }
    return static_cast<int32_t>(value);
}

int SliderCodeMovesBar(int32_t code) {
    return code >= 0 && code <= 5 ? 1 : 0;
}
