// XMP over JPEG APP1 segments: packets of every size split and put together again byte for
// byte, another program's split merged into one packet, and damaged extended XMP (missing
// chunks, wrong GUIDs, bad offsets and lengths) dropped with a note.
#include "metadata/JpegMarkers.h"

#include "bytes/ByteOrder.h"
#include "metadata/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A packet of this length: a real wrapper around random printable text.
std::vector<uint8_t> MakePacket(size_t length, std::mt19937& random) {
    std::string head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                       "xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description dc:title='";
    std::string tail = "'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    std::string text = head;
    // The filler stops where the tail still fits, so a packet has exactly length bytes. When
    // length is less than head and tail together, nothing is filled in and substr cuts the text
    // short: a length of 1 gives just the first character of head.
    while (text.size() + tail.size() < length)
        text += char('a' + random() % 26);
    text += tail;
    return Bytes(text.substr(0, std::max(length, size_t(1))));
}

std::vector<JpegPayload> View(const std::vector<std::vector<uint8_t>>& payloads) {
    // The view holds pointers into payloads and copies no bytes, so payloads must outlive it and
    // must not be changed while it is used.
    std::vector<JpegPayload> view;
    for (const std::vector<uint8_t>& payload : payloads)
        view.push_back(JpegPayload{payload.data(), payload.size()});
    return view;
}

std::vector<uint8_t> Read(const std::vector<std::vector<uint8_t>>& payloads,
                          std::vector<std::string>* notes) {
    return XmpFromJpegSegments(View(payloads), notes);
}

// An extended XMP segment as another program writes it.
std::vector<uint8_t> ExtendedPayload(const std::string& guid, uint32_t whole, uint32_t offset,
                                     const std::vector<uint8_t>& chunk) {
    // After the signature come the GUID, the length of the whole extended packet and this chunk's
    // offset in it, both highest byte first, then the chunk.
    std::vector<uint8_t> payload(kJpegExtendedXmpSignature,
                                 kJpegExtendedXmpSignature + sizeof kJpegExtendedXmpSignature);
    payload.insert(payload.end(), guid.begin(), guid.end());
    for (uint32_t value : {whole, offset})
        for (int shift = 24; shift >= 0; shift -= 8)
            payload.push_back(uint8_t(value >> shift));
    payload.insert(payload.end(), chunk.begin(), chunk.end());
    return payload;
}

std::vector<uint8_t> StandardPayload(const std::string& packet) {
    std::vector<uint8_t> payload(kJpegXmpSignature, kJpegXmpSignature + sizeof kJpegXmpSignature);
    payload.insert(payload.end(), packet.begin(), packet.end());
    return payload;
}
} // namespace

TEST(JpegMarkersTest, PacketsOfEverySizeComeBackByteForByte) {
    std::mt19937 random(41);
    const size_t chunk = kJpegExtendedXmpChunkLimit;
    // The lengths sit on both sides of each limit, where one byte decides whether a packet stays
    // in one segment and whether another chunk is needed.
    for (size_t length : {size_t(1), size_t(200), kJpegStandardXmpLimit - 1, kJpegStandardXmpLimit,
                          kJpegStandardXmpLimit + 1, chunk * 2, chunk * 2 + 1, size_t(400000)}) {
        std::vector<uint8_t> packet = MakePacket(length, random);
        std::vector<std::vector<uint8_t>> payloads = XmpSegmentPayloads(packet);
        // One standard payload, then the chunks, rounded up: chunk * 2 gives 1 + 2 = 3 payloads,
        // and one byte more gives 1 + 3 = 4.
        size_t expected = length <= kJpegStandardXmpLimit ? 1 : 1 + (length + chunk - 1) / chunk;
        ASSERT_EQ(payloads.size(), expected) << length;
        for (const std::vector<uint8_t>& payload : payloads)
            EXPECT_LE(payload.size(), kJpegSegmentPayloadLimit) << length;
        ASSERT_EQ(std::memcmp(payloads[0].data(), kJpegXmpSignature, sizeof kJpegXmpSignature), 0);
        if (length > kJpegStandardXmpLimit) {
            // The standard packet names the MD5; each chunk says where it belongs.
            std::string guid = Md5Hex(packet.data(), packet.size());
            std::string standard(payloads[0].begin() + sizeof kJpegXmpSignature, payloads[0].end());
            EXPECT_NE(standard.find("xmpNote:HasExtendedXMP=\"" + guid + "\""), std::string::npos);
            for (size_t i = 1; i < payloads.size(); ++i) {
                // An extended payload has 35 bytes of signature and 32 of GUID, then the whole
                // length at 67 and the chunk's offset at 71, both big-endian. Payload 0 is the
                // standard packet, so payload 1 holds the chunk at offset 0 and payload 2 the one
                // at offset chunk.
                const std::vector<uint8_t>& p = payloads[i];
                EXPECT_EQ(std::string(p.begin() + 35, p.begin() + 67), guid);
                EXPECT_EQ(BigEndian32(&p[67]), length);
                EXPECT_EQ(BigEndian32(&p[71]), (i - 1) * chunk);
            }
        }
        std::vector<std::string> notes;
        EXPECT_EQ(Read(payloads, &notes), packet) << length;
        EXPECT_TRUE(notes.empty()) << length;
        // The chunks in any order, one of them twice.
        if (payloads.size() > 2) {
            // The standard packet, payloads[0], stays in front. After the reversal payloads[1] is
            // the last chunk, which is then added once more; an exact copy is accepted without a
            // note.
            std::reverse(payloads.begin() + 1, payloads.end());
            payloads.push_back(payloads[1]);
            EXPECT_EQ(Read(payloads, &notes), packet) << length;
            EXPECT_TRUE(notes.empty()) << length;
        }
    }
}

TEST(JpegMarkersTest, DamagedExtendedXmpIsDroppedWithANote) {
    std::mt19937 random(42);
    std::vector<uint8_t> packet = MakePacket(200000, random);
    const std::vector<std::vector<uint8_t>> good = XmpSegmentPayloads(packet);
    // 200000 bytes make four chunks behind the standard packet. The cases below index up to
    // payload 4, so the test stops here if the split differs.
    ASSERT_EQ(good.size(), 5u);
    // What remains when the extended part is dropped: the standard packet as it was sent, still
    // naming the GUID.
    const std::vector<uint8_t> standard(good[0].begin() + sizeof kJpegXmpSignature, good[0].end());
    const std::string apart = "damaged extended XMP dropped (its segments do not fit together)";
    struct Case {
        const char* what;
        std::function<void(std::vector<std::vector<uint8_t>>*)> damage;
        std::string note;
        int keepsStandard; // 0: no XMP at all
    };
    // Within a payload, byte 40 lies in the GUID, 67 starts the whole length, 71 the chunk's
    // offset, and the data begins at 75. If no chunk carries the named GUID, the note says the
    // segments are missing; if one of several differs, the rest leave a gap and do not fit
    // together. The changed byte, 1000, lies in the data, so lengths and offsets still agree and
    // the MD5 alone gives it away.
    const Case cases[] = {
        {"a chunk missing", [](auto* p) { p->erase(p->begin() + 2); }, apart, 1},
        {"the last chunk missing", [](auto* p) { p->pop_back(); }, apart, 1},
        {"every chunk missing", [](auto* p) { p->resize(1); },
         "extended XMP dropped (its segments are missing)", 1},
        {"every chunk of another GUID",
         [](auto* p) {
             for (size_t i = 1; i < p->size(); ++i)
                 (*p)[i][40] = (*p)[i][40] == 'A' ? 'B' : 'A';
         },
         "extended XMP dropped (its segments are missing)", 1},
        {"one chunk of another GUID", [](auto* p) { (*p)[3][40] = (*p)[3][40] == 'A' ? 'B' : 'A'; },
         apart, 1},
        {"an offset past the end", [](auto* p) { PutBigEndian32(&(*p)[2][71], 300000); }, apart, 1},
        {"an offset one off", [](auto* p) { PutBigEndian32(&(*p)[2][71], 65457); }, apart, 1},
        {"two chunks at one offset with other bytes",
         [](auto* p) {
             // The copy keeps its offset and length and differs in one bit, unlike the exact copy
             // that the test above accepts.
             p->push_back((*p)[2]);
             p->back().back() ^= 1;
         },
         apart, 1},
        {"a whole length larger than the chunks",
         [](auto* p) {
             // The chunks agree with one another here, so the shortfall shows when their bytes are
             // set against the length they claim.
             for (size_t i = 1; i < p->size(); ++i)
                 PutBigEndian32(&(*p)[i][67], 0xFFFFFFFF);
         },
         apart, 1},
        {"lengths that disagree", [](auto* p) { PutBigEndian32(&(*p)[4][67], 200001); }, apart, 1},
        {"a chunk cut inside its header", [](auto* p) { (*p)[2].resize(60); }, apart, 1},
        {"a chunk with no bytes", [](auto* p) { (*p)[2].resize(kJpegExtendedXmpHeader); }, apart,
         1},
        {"a changed byte", [](auto* p) { (*p)[3][1000] ^= 0x20; },
         "damaged extended XMP dropped (its MD5 is not its GUID)", 1},
        {"no standard packet", [](auto* p) { p->erase(p->begin()); },
         "extended XMP dropped (no standard XMP packet names it)", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> payloads = good;
        c.damage(&payloads);
        std::vector<std::string> notes;
        std::vector<uint8_t> xmp = Read(payloads, &notes);
        EXPECT_EQ(notes, std::vector<std::string>{c.note}) << c.what;
        EXPECT_EQ(xmp, c.keepsStandard ? standard : std::vector<uint8_t>()) << c.what;
    }
}

TEST(JpegMarkersTest, AnotherProgramsSplitIsMergedIntoOnePacket) {
    const std::string extended =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\">"
        "<rdf:Description rdf:about=\"\" xmlns:G=\"g\" G:Data=\"0123\"/></rdf:RDF></x:xmpmeta>";
    std::string guid = Md5Hex(reinterpret_cast<const uint8_t*>(extended.data()), extended.size());
    std::vector<uint8_t> whole = Bytes(extended);
    // Cut at byte 50 and sent in reverse order below, so the offsets and not the order of the
    // segments must place the chunks. The GUID is the MD5 of the whole, not of a chunk.
    std::vector<uint8_t> first(whole.begin(), whole.begin() + 50),
        rest(whole.begin() + 50, whole.end());
    struct Case {
        std::string standard, merged;
    };
    const std::string head = "<?xpacket begin=\"\"?><x:xmpmeta><rdf:RDF xmlns:rdf=\"r\">";
    const std::string tail = "</rdf:RDF></x:xmpmeta>   <?xpacket end=\"w\"?>";
    const std::string moved = "<rdf:Description rdf:about=\"\" xmlns:G=\"g\" G:Data=\"0123\"/>";
    // In the merged text the HasExtendedXMP property is gone, in attribute form together with the
    // space before it. What stood inside the extended part's rdf:RDF now follows the standard
    // packet's own description, ahead of the closing rdf:RDF tag. The property is recognised
    // whether its prefix is bound, as in the first row, or not, as in the second.
    const Case cases[] = {
        // Attribute form, with either quote.
        {head + "<rdf:Description rdf:about=\"\" xmlns:N=\"n\" N:HasExtendedXMP=\"" + guid +
             "\" dc:x=\"1\"/>" + tail,
         head + "<rdf:Description rdf:about=\"\" xmlns:N=\"n\" dc:x=\"1\"/>" + moved + tail},
        {head + "<rdf:Description N:HasExtendedXMP='" + guid + "'/>" + tail,
         head + "<rdf:Description/>" + moved + tail},
        // Element form.
        {head + "<rdf:Description><xmpNote:HasExtendedXMP>" + guid +
             "</xmpNote:HasExtendedXMP></rdf:Description>" + tail,
         head + "<rdf:Description></rdf:Description>" + moved + tail},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> payloads = {
            StandardPayload(c.standard), ExtendedPayload(guid, uint32_t(whole.size()), 50, rest),
            ExtendedPayload(guid, uint32_t(whole.size()), 0, first)};
        std::vector<std::string> notes;
        EXPECT_EQ(Read(payloads, &notes), Bytes(c.merged)) << c.standard;
        EXPECT_TRUE(notes.empty()) << c.standard;
    }
    // A name with nothing before it is no property: nothing names the extended part.
    std::string bare = "N:HasExtendedXMP='" + guid + "'/>";
    // The chunk is complete and its GUID correct, so the missing name is the one reason for
    // dropping it. The packet still comes back as it was.
    std::vector<std::vector<uint8_t>> unnamed = {
        StandardPayload(bare), ExtendedPayload(guid, uint32_t(whole.size()), 0, whole)};
    std::vector<std::string> unnamedNotes;
    EXPECT_EQ(Read(unnamed, &unnamedNotes), Bytes(bare));
    EXPECT_EQ(unnamedNotes,
              std::vector<std::string>{"extended XMP dropped (no standard XMP packet names it)"});
    // An extended part without rdf:RDF cannot be merged: the standard packet stays as it is.
    std::string plain = "no rdf here";
    // The GUID is the true MD5 and the single chunk is complete, so it is the merge that fails.
    // The standard packet comes back with its HasExtendedXMP still in it.
    std::string plainGuid = Md5Hex(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    std::string standard = head + "<rdf:Description N:HasExtendedXMP='" + plainGuid + "'/>" + tail;
    std::vector<std::vector<uint8_t>> payloads = {
        StandardPayload(standard),
        ExtendedPayload(plainGuid, uint32_t(plain.size()), 0, Bytes(plain))};
    std::vector<std::string> notes;
    EXPECT_EQ(Read(payloads, &notes), Bytes(standard));
    EXPECT_EQ(notes, std::vector<std::string>{
                         "extended XMP dropped (it or the standard packet has no rdf:RDF)"});
}
