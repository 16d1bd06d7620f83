// The settings as data: the table of ranges, and the 20 bytes of the file read and written
// against the plain little-endian encoding of the test support.
#include "settings/SettingsRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SettingsRecordTest, TheTableHoldsEachValuesNameRangeAndField) {
    const struct {
        SettingField field;
        const char* name;
        int32_t low, high;
        int32_t ReliefSettings::*member;
    } expected[] = {
        {kSettingRadius, "radius", 1, 100, &ReliefSettings::radius},
        {kSettingTone, "tone", 0, 100, &ReliefSettings::tone},
        {kSettingBlur, "blur", 0, 10, &ReliefSettings::blur},
        {kSettingDegree, "degree", 0, 359, &ReliefSettings::degree},
    };
    ReliefSettings settings = {1, 2, 3, 4, 5};
    for (const auto& row : expected) {
        SCOPED_TRACE(row.name);
        const SettingRange& range = RangeOfSetting(row.field);
        EXPECT_STREQ(range.name, row.name);
        EXPECT_EQ(range.low, row.low);
        EXPECT_EQ(range.high, row.high);
        EXPECT_EQ(FieldOfSettings(&settings, row.field), &(settings.*row.member));
    }
    EXPECT_EQ(EncodeSettings(kDefaultSettings), EncodeSettings({36, 12, 80, 1, 60}));
    EXPECT_STREQ(kSettingsFileName, "tuvanel.dat");
    EXPECT_EQ(kSettingsFileSize, 20);
}

TEST(SettingsRecordTest, EncodingIsTheFilesLittleEndianFieldsInOrder) {
    std::mt19937 random(20);
    std::vector<ReliefSettings> records = DamagedSettingsCases();
    for (int i = 0; i < 200; ++i)
        records.push_back(MakeRandomSettings(random));
    for (const ReliefSettings& settings : records) {
        uint8_t bytes[kSettingsFileSize];
        EncodeSettingsRecord(settings, bytes);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 20), EncodeSettings(settings));
        EXPECT_EQ(EncodeSettings(DecodeSettingsRecord(bytes)), EncodeSettings(settings));
    }
}

TEST(SettingsRecordTest, AShortFileReplacesOnlyTheLeadingBytes) {
    const ReliefSettings previous = {-7, -7, -7, -7, -7};
    const std::vector<uint8_t> file = EncodeSettings({10, 0, 50, 3, 270});
    std::vector<uint8_t> longer = file;
    longer.resize(64, 0xEE);
    for (size_t count = 0; count <= longer.size(); ++count) {
        SCOPED_TRACE(count);
        ReliefSettings settings = previous;
        OverlaySettingsBytes(longer.data(), count, &settings);
        std::vector<uint8_t> expected = EncodeSettings(previous);
        std::memcpy(expected.data(), longer.data(), count < 20 ? count : 20);
        EXPECT_EQ(EncodeSettings(settings), expected);
    }
    ReliefSettings settings = previous;
    OverlaySettingsBytes(nullptr, 0, &settings);
    EXPECT_EQ(EncodeSettings(settings), EncodeSettings(previous));
}
