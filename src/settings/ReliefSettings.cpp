// Loading and saving the settings record.
#include "settings/ReliefSettings.h"

#include "platform/Platform.h"

#include <cstdlib>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the record is read and written as the file's little-endian bytes");

ReliefSettings g_settings = {0, 0, 0, 0, 0};

namespace {
// The new file is written under this name beside the real one, then moved over it.
constexpr char kTemporaryFileName[] = "tuvanel.dat.tmp";
} // namespace

char* BuildSettingsPath(const char* directory, const char* name) {
    // No fixed limit: the file system, not a buffer, decides whether a long path is acceptable.
    size_t directoryLength = std::strlen(directory);
    size_t nameLength = std::strlen(name);
    char* path = static_cast<char*>(std::malloc(directoryLength + nameLength + 1));
    if (path == nullptr)
        return nullptr;
    std::memcpy(path, directory, directoryLength);
    std::memcpy(path + directoryLength, name, nameLength + 1);
    return path;
}

int LoadSettings(const char* directory) {
    char* path = BuildSettingsPath(directory, kSettingsFileName);
    int32_t file = path != nullptr ? OpenFileForRead(path) : kFileError;
    std::free(path);
    if (file == kFileError) {
        g_settings = kDefaultSettings;
        return 1;
    }
    // A short or failed read leaves the rest of the record as it was: a short file replaces only
    // the leading fields.
    ReadFileBytes(file, &g_settings, kSettingsFileSize);
    CloseFileHandle(file);
    return 1;
}

int SaveSettings(const char* directory) {
    char* path = BuildSettingsPath(directory, kSettingsFileName);
    char* temporary = BuildSettingsPath(directory, kTemporaryFileName);
    int saved = 0;
    if (path != nullptr && temporary != nullptr) {
        int32_t file = CreateFileForWrite(temporary);
        if (file != kFileError) {
            int32_t written = WriteFileBytes(file, &g_settings, kSettingsFileSize);
            int flushed = FlushFileBytes(file);
            CloseFileHandle(file);
            if (written == kSettingsFileSize && flushed && ReplaceFilePath(temporary, path))
                saved = 1;
            else
                RemoveFilePath(temporary);
        }
    }
    std::free(temporary);
    std::free(path);
    return saved;
}
