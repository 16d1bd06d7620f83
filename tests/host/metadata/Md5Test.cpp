// MD5 against the test suite of RFC 1321, and on lengths around the padding's block boundary.
#include "metadata/Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Expected digests are 32 upper-case hex digits, compared as text, so the letter case counts too.
TEST(Md5Test, GivesTheDigestsOfTheRfcSuite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    // Going through std::string gives the length without the terminating zero, and the empty text
    // still passes a pointer with size 0. The last two texts, 62 and 80 bytes, each take two
    // 64-byte blocks once padded.
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(Md5Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()), c.digest)
            << '"' << text << '"';
    }
}

TEST(Md5Test, PadsEveryLengthAroundABlock) {
    // Bytes (7 i + 3) mod 256; the digests from another implementation.
    struct Case {
        size_t length;
        const char* digest;
    };
    // Padding adds at least 9 bytes: one 0x80 byte and an 8-byte bit count. 55 + 9 = 64 just fills
    // one block, while 56 spills into a second; likewise 119 + 9 = 128 fills two and 120 needs a
    // third.
    const Case cases[] = {
        {55, "52C0E574E1198DE5FE3F8F11440DCB1B"},   {56, "46C9907FC908EE68B1E7B8E71286A518"},
        {57, "1C805DD236C35CAB25FCB1BC73802C51"},   {63, "A62F6D59E837867693F042F5B8F5A236"},
        {64, "7160B8FB5E9E4023D549C3971FBAEEAD"},   {65, "70BD662E7AEFBDA85A0F7244167B7897"},
        {119, "E84905D4214F4D1CA56C2CDCC152B143"},  {120, "E3EB5A6C8669EA01A8C185B8ABC8A5DC"},
        {1000, "10046F077F2082AC19676B8079F1CB1A"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.length);
        // The bytes run 3, 10, 17 and wrap past 255: i = 36 gives 255, i = 37 gives 6.
        for (size_t i = 0; i < c.length; ++i)
            bytes[i] = uint8_t((i * 7 + 3) % 256);
        EXPECT_EQ(Md5Hex(bytes.data(), bytes.size()), c.digest) << c.length;
    }
}
