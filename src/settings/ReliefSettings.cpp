// Loading and saving the settings record.
#include "settings/ReliefSettings.h"

#include "platform/Platform.h"

#include <cstdlib>
#include <cstring>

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
    // The file's bytes go over the record's own: a short or failed read leaves the rest of the
    // record as it was, so a short file replaces only the leading fields.
    uint8_t bytes[kSettingsFileSize];
    EncodeSettingsRecord(g_settings, bytes);
    ReadFileBytes(file, bytes, kSettingsFileSize);
    CloseFileHandle(file);
    g_settings = DecodeSettingsRecord(bytes);
    return 1;
}

int SaveSettings(const char* directory) {
    char* path = BuildSettingsPath(directory, kSettingsFileName);
    char* temporary = BuildSettingsPath(directory, kTemporaryFileName);
    int saved = 0;
    if (path != nullptr && temporary != nullptr) {
        int32_t file = CreateFileForWrite(temporary);
        if (file != kFileError) {
            uint8_t bytes[kSettingsFileSize];
            EncodeSettingsRecord(g_settings, bytes);
            int32_t written = WriteFileBytes(file, bytes, kSettingsFileSize);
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
