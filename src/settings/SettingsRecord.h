// The filter's settings as data: the record, its defaults, the range of each value a user sets,
// and the 20-byte file "tuvanel.dat" that holds it. Portable and self-contained, so the plug-in,
// its dialog, orbelune and its help texts read the same facts from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Five signed 32-bit fields with no gaps; the file holds exactly these, little-endian, in order.
struct ReliefSettings {
    int32_t radius;   // rim width in pixels
    int32_t reserved; // stored and restored, read by nothing
    int32_t tone;     // blend strength in percent
    int32_t blur;     // smoothing passes
    int32_t degree;   // direction of the rim's dark side (0 right, 90 down, 180 left, 270 up)
};
static_assert(sizeof(ReliefSettings) == 20, "the settings file is the record's 20 bytes");

// What a missing file means: radius 36, reserved 12, tone 80, blur 1, degree 60.
constexpr ReliefSettings kDefaultSettings = {36, 12, 80, 1, 60};

// The file's name, appended directly to the folder string the host passes.
constexpr char kSettingsFileName[] = "tuvanel.dat";
constexpr int32_t kSettingsFileSize = 20;

// The longest folder string a host passes: a 256-byte path holds it, the file's 11 characters and
// the terminating zero.
constexpr size_t kLongestSettingsDirectory = 244;

// The four values a user sets, in the order they are shown and named.
enum SettingField { kSettingRadius, kSettingTone, kSettingBlur, kSettingDegree, kSettingCount };

// A value's name, its range in the dialog (a damaged file may hold anything; the filter uses it
// as stored) and its field in the record.
struct SettingRange {
    const char* name;
    int32_t low;
    int32_t high;
    int32_t ReliefSettings::*field;
};

// radius 1 ... 100, tone 0 ... 100, blur 0 ... 10, degree 0 ... 359.
inline constexpr SettingRange kSettingRanges[kSettingCount] = {
    {"radius", 1, 100, &ReliefSettings::radius},
    {"tone", 0, 100, &ReliefSettings::tone},
    {"blur", 0, 10, &ReliefSettings::blur},
    {"degree", 0, 359, &ReliefSettings::degree},
};

inline const SettingRange& RangeOfSetting(SettingField field) {
    return kSettingRanges[field];
}

// The field of the record a setting names.
inline int32_t* FieldOfSettings(ReliefSettings* settings, SettingField field) {
    return &(settings->*kSettingRanges[field].field);
}

// The record's fields in the file's order.
inline constexpr int32_t ReliefSettings::*kSettingsFileOrder[5] = {
    &ReliefSettings::radius, &ReliefSettings::reserved, &ReliefSettings::tone,
    &ReliefSettings::blur, &ReliefSettings::degree};

// The 20 bytes of the file for a record: each field little-endian, in the file's order.
inline void EncodeSettingsRecord(const ReliefSettings& settings, uint8_t bytes[20]) {
    for (int index = 0; index < 5; ++index) {
        uint32_t value = static_cast<uint32_t>(settings.*kSettingsFileOrder[index]);
        for (int i = 0; i < 4; ++i)
            bytes[4 * index + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The record the 20 bytes of a file hold.
inline ReliefSettings DecodeSettingsRecord(const uint8_t bytes[20]) {
    ReliefSettings settings = {0, 0, 0, 0, 0};
    for (int index = 0; index < 5; ++index) {
        const uint8_t* field = bytes + 4 * index;
        uint32_t value = uint32_t{field[0]} | uint32_t{field[1]} << 8 | uint32_t{field[2]} << 16 |
                         uint32_t{field[3]} << 24;
        settings.*kSettingsFileOrder[index] = static_cast<int32_t>(value);
    }
    return settings;
}

// What reading a file of `count` bytes does to a record: its first min(count, 20) bytes replace
// the record's leading bytes and the rest of the record stays as it was.
inline void OverlaySettingsBytes(const uint8_t* bytes, size_t count, ReliefSettings* settings) {
    uint8_t record[kSettingsFileSize];
    EncodeSettingsRecord(*settings, record);
    if (count > 0)
        std::memcpy(record, bytes, count < sizeof record ? count : sizeof record);
    *settings = DecodeSettingsRecord(record);
}
