// Fuzzes the parsing of the radius edit's text: any text of up to 40 bytes must give a radius
// in 1 ... 100 or leave it as it was (typing), always 1 ... 100 (the arrows), and must never be
// read past its end. The text sits in a heap block of exactly its length plus the terminating
// zero, and again in a block of exactly its bytes with no zero at all, so AddressSanitizer
// reports any read beyond either.
//   the input: the text (cut at 40 bytes; a zero byte inside ends it early, as in the edit)
#include "FuzzCheck.h"

#include "settings/RadiusText.h"

#include <cctype>
#include <cstring>

namespace {
constexpr size_t kLongestText = 40;
constexpr int32_t kRadiusBefore = -777;

// The typing path of the dialog; everything else here knows only its contract.
void ParseFuzzedRadiusText(const char* text, int32_t* radius) {
    *radius = RadiusFromTypedText(text, static_cast<int32_t>(std::strlen(text) + 1), *radius);
}

// The radius a plain text of at most nine digits, perhaps after a minus sign, must give: its
// number brought into 1 ... 100. Returns 0 for every other text, whose radius is left open.
int PlainNumberRadius(const char* text, int32_t* radius) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    size_t count = 0;
    while (std::isdigit(static_cast<unsigned char>(digits[count])))
        ++count;
    if (count == 0 || count > 9)
        return 0;
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value * 10 + (digits[i] - '0');
    if (digits != text)
        value = -value;
    *radius = static_cast<int32_t>(value < 1 ? 1 : value > 100 ? 100 : value);
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = size < kLongestText ? size : kLongestText;
    auto* text = static_cast<char*>(std::malloc(length + 1));
    FUZZ_CHECK(text != nullptr);
    std::memcpy(text, data, length);
    text[length] = '\0';

    int32_t radius = kRadiusBefore;
    ParseFuzzedRadiusText(text, &radius);
    FUZZ_CHECK(radius == kRadiusBefore || (radius >= 1 && radius <= 100));
    if (text[0] == '\0')
        FUZZ_CHECK(radius == 1);
    int32_t plain = 0;
    if (PlainNumberRadius(text, &plain))
        FUZZ_CHECK(radius == plain);

    // The same bytes with no terminating zero: the capacity alone must bound the reading, and
    // every arrow code gives a radius within the range.
    size_t unterminated = length > 0 ? length : 1;
    auto* bytes = static_cast<char*>(std::malloc(unterminated));
    FUZZ_CHECK(bytes != nullptr);
    std::memcpy(bytes, data, length);
    for (int32_t code = 0; code <= 8; ++code) {
        int32_t stepped = RadiusFromSpin(bytes, static_cast<int32_t>(length), kRadiusBefore, code,
                                         kRadiusMaximum, kRadiusMinimum);
        FUZZ_CHECK(stepped >= 1 && stepped <= 100);
    }
    int32_t typed = RadiusFromTypedText(bytes, static_cast<int32_t>(length), kRadiusBefore);
    FUZZ_CHECK(typed == kRadiusBefore || (typed >= 1 && typed <= 100));
    std::free(bytes);
    std::free(text);
    return 0;
}
