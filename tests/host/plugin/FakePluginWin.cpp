// Stand-in plug-ins for the host's tests, built as DLLs the host loads like the real one.
// fake_plugin.dll misbehaves as the radius in its settings file asks (the host's --radius
// override puts it there); fake_title_only.dll exports FilterGetTitle alone.
#include "entry/FilterContract.h"
#include "settings/SettingsRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" __declspec(dllexport) int32_t
    FilterGetTitle(intptr_t, char* title, int32_t* first, int32_t* second) {
    std::strcpy(title, "Fake plug-in");
    *first = 2;
    *second = 20;
    return 1;
}

#if !defined(FAKE_TITLE_ONLY)
namespace {
int32_t ReadRadius(const char* directory) {
    std::string path = std::string(directory) + kSettingsFileName;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    uint8_t bytes[4] = {0, 0, 0, 0};
    size_t got = std::fread(bytes, 1, 4, file);
    std::fclose(file);
    return got == 4 ? int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24)
                    : 0;
}
} // namespace

// The behaviours, by radius: 1 copies, 2 inverts, 3 ... 8 make one out-of-range call first,
// 9 skips the last row, 10 returns 0 after a full run, 11 returns 1 having done nothing.
extern "C" __declspec(dllexport) int32_t
    FilterProc(intptr_t, const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
               const char* directory) {
    int32_t behaviour = ReadRadius(directory);
    int32_t width = image->width, height = image->height;
    std::vector<uint8_t> buffer(size_t(width) * 3 + 16, 0);
    RowProc get = *getRow, put = *putRow;
    switch (behaviour) {
    case 3:
        get(-1, 0, width - 1, buffer.data(), -1);
        break;
    case 4:
        get(height, 0, width - 1, buffer.data(), -1);
        break;
    case 5:
        get(0, -1, width - 1, buffer.data(), -1);
        break;
    case 6:
        get(0, 0, width, buffer.data(), -1);
        break;
    case 7:
        put(0, 2, 0, buffer.data(), -1);
        break;
    case 8:
        put(0, 0, width - 1, nullptr, -1);
        break;
    case 11:
        return 1;
    default:
        break;
    }
    for (int32_t row = 0; row < height; ++row) {
        get(row, 0, width - 1, buffer.data(), -1);
        if (behaviour == 2)
            for (int32_t i = 0; i < width * 3; ++i)
                buffer[size_t(i)] = uint8_t(255 - buffer[size_t(i)]);
        if (behaviour == 9 && row == height - 1)
            break;
        put(row, 0, width - 1, buffer.data(), -1);
    }
    return behaviour == 10 ? 0 : 1;
}

// As if the user pressed OK with radius 7: the 20-byte file is written.
extern "C" __declspec(dllexport) int32_t FilterOption(void*, const char* directory) {
    std::string path = std::string(directory) + kSettingsFileName;
    ReliefSettings accepted = kDefaultSettings;
    accepted.radius = 7;
    uint8_t bytes[kSettingsFileSize];
    EncodeSettingsRecord(accepted, bytes);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    return 1;
}
#endif
