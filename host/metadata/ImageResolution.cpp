// Converting a stated resolution between the formats' units.
#include "metadata/ImageResolution.h"

#include <cmath>

namespace {
// Turns a resolution, held as two doubles and a unit, into the whole numbers PNG and JFIF store,
// and PNG's back. Both writers round through RoundedWithin, whose 0 means the value cannot be
// stored.
constexpr double kCentimetresPerInch = 2.54;

// The value rounded, when it lies in 1 ... largest; 0 otherwise.
uint32_t RoundedWithin(double value, double largest) {
    // The range is tested while still a double, because casting an out-of-range double to uint32_t
    // is undefined; NaN fails the test and gives 0.
    double rounded = std::floor(value + 0.5);
    return rounded >= 1 && rounded <= largest ? uint32_t(rounded) : 0;
}
} // namespace

ImageResolution ResolutionFromPixelsPerMetre(uint32_t x, uint32_t y) {
    if (x == 0 || y == 0)
        return ImageResolution{0, 0, kResolutionNone};
    return ImageResolution{x / 100.0, y / 100.0, kResolutionPerCentimetre};
}

uint32_t PixelsPerMetre(double value, ResolutionUnit unit) {
    if (unit == kResolutionPerInch)
        return RoundedWithin(value * 100 / kCentimetresPerInch, 4294967295.0);
    if (unit == kResolutionPerCentimetre)
        return RoundedWithin(value * 100, 4294967295.0);
    return 0;
}

int JfifDensity(const ImageResolution& resolution, uint8_t* unit, uint16_t* x, uint16_t* y) {
    if (resolution.unit == kResolutionNone)
        return 0;
    double scale = 1;
    *unit = 1;
    if (resolution.unit == kResolutionPerCentimetre) {
        int whole =
            resolution.x == std::floor(resolution.x) && resolution.y == std::floor(resolution.y);
        // PNG's 11811 per metre arrives as 118.11 per centimetre, not whole, so it is scaled by
        // 2.54 to 299.9994 and rounds to 300 per inch.
        if (whole)
            *unit = 2;
        else
            scale = kCentimetresPerInch;
    }
    uint32_t across = RoundedWithin(resolution.x * scale, 65535);
    uint32_t down = RoundedWithin(resolution.y * scale, 65535);
    // One unusable axis rejects both; x and y are then left unwritten.
    if (across == 0 || down == 0)
        return 0;
    *x = uint16_t(across);
    *y = uint16_t(down);
    return 1;
}

ImageResolution TurnedResolution(const ImageResolution& resolution, int32_t orientation) {
    if (orientation < 5 || orientation > 8)
        return resolution;
    return ImageResolution{resolution.y, resolution.x, resolution.unit};
}
