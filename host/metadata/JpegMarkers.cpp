// Walking a JPEG's markers to check its Huffman tables, and XMP over APP1 segments.
#include "metadata/JpegMarkers.h"

#include "bytes/ByteOrder.h"
#include "bytes/JpegMarkerWalk.h"
#include "metadata/Md5.h"

#include <algorithm>
#include <cstring>

const char kJpegXmpSignature[29] = "http://ns.adobe.com/xap/1.0/";
const char kJpegExtendedXmpSignature[35] = "http://ns.adobe.com/xmp/extension/";

namespace {
// The tables of one DHT segment, whose payload of `length` bytes starts at `start`: each a class
// and id byte, 16 counts, then the symbols. As the decoder does, a table that starts inside the
// payload is read whole, past its end if need be, and bytes past the file's end count as 0.
int SegmentTablesFit(const uint8_t* bytes, size_t size, size_t start, size_t length) {
    size_t at = start;
    while (at < start + length) {
        size_t codes = 0;
        for (size_t i = 1; i <= 16; ++i)
            codes += at + i < size ? bytes[at + i] : 0;
        if (codes > 256)
            return 0;
        at += 17 + codes;
    }
    return 1;
}
} // namespace

// The decoder skips stray bytes until the next 0xFF, so the walk does too; a DHT segment cut
// short is checked as far as the file goes.
int JpegHuffmanTablesFit(const uint8_t* bytes, size_t size) {
    int fit = 1;
    WalkJpegMarkers(bytes, size, 1, [&](const JpegMarker& marker) {
        if (marker.code == kJpegHuffmanTable &&
            !SegmentTablesFit(bytes, size, marker.start + 4, marker.length - 2))
            fit = 0;
        return fit;
    });
    return fit;
}

namespace {
// The standard packet written in front of extended XMP: a property naming the extended part
// and nothing else, so that reading it back can tell it from another program's packet.
std::string PointerPacket(const std::string& guid) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
           "xmpNote:HasExtendedXMP=\"" +
           guid + "\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

int StartsWith(const JpegPayload& payload, const char* signature, size_t length) {
    return payload.size >= length && std::memcmp(payload.bytes, signature, length) == 0;
}

int IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int SameGuid(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 32; ++i) {
        uint8_t x = a[i] >= 'a' ? uint8_t(a[i] - 32) : a[i];
        uint8_t y = b[i] >= 'a' ? uint8_t(b[i] - 32) : b[i];
        if (x != y)
            return 0;
    }
    return 1;
}

size_t FindText(const std::vector<uint8_t>& bytes, const std::string& text, size_t from) {
    if (from > bytes.size())
        return bytes.size();
    auto at =
        std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), text.begin(), text.end());
    return size_t(at - bytes.begin());
}

size_t FindLastText(const std::vector<uint8_t>& bytes, const std::string& text) {
    auto at = std::find_end(bytes.begin(), bytes.end(), text.begin(), text.end());
    return size_t(at - bytes.begin());
}

// Where a HasExtendedXMP property stands in a packet, attribute (prefix:HasExtendedXMP="G")
// or element (<prefix:HasExtendedXMP>G</prefix:HasExtendedXMP>) form: the span to take out
// when the extended part is merged in, and where its 32-digit GUID starts.
struct ExtendedPointer {
    size_t start, end, guid;
};

int FindExtendedPointer(const std::vector<uint8_t>& packet, ExtendedPointer* pointer) {
    const std::string name = ":HasExtendedXMP";
    for (size_t at = FindText(packet, name, 0); at < packet.size();
         at = FindText(packet, name, at + 1)) {
        size_t start = at;
        while (start > 0 && packet[start - 1] != '<' && packet[start - 1] != ' ' &&
               packet[start - 1] != '\t' && packet[start - 1] != '\n' && packet[start - 1] != '\r')
            --start;
        // The name stands after a space (an attribute) or a '<' (an element).
        if (start == 0)
            continue;
        size_t next = at + name.size();
        int element = packet[start - 1] == '<';
        if (element ? next < packet.size() && packet[next] == '>'
                    : next + 1 < packet.size() && packet[next] == '=' &&
                          (packet[next + 1] == '"' || packet[next + 1] == '\''))
            next += element ? 1 : 2;
        else
            continue;
        if (packet.size() - next < 33)
            continue;
        int hex = 1;
        for (size_t i = 0; i < 32; ++i)
            hex &= IsHexDigit(packet[next + i]);
        if (!hex)
            continue;
        size_t end = next + 32;
        if (element) {
            std::string close = "</" +
                                std::string(packet.begin() + std::ptrdiff_t(start),
                                            packet.begin() + std::ptrdiff_t(at)) +
                                name + ">";
            if (FindText(packet, close, end) != end)
                continue;
            *pointer = ExtendedPointer{start - 1, end + close.size(), next};
        } else {
            if (packet[end] != packet[next - 1])
                continue;
            *pointer = ExtendedPointer{start - 1, end + 1, next};
        }
        return 1;
    }
    return 0;
}

// The extended chunks carrying this GUID put together: 1 when they agree on the whole length
// and cover it exactly once (a chunk repeated byte for byte counts once).
int AssembleExtendedXmp(const std::vector<JpegPayload>& chunks, std::vector<uint8_t>* extended) {
    if (chunks.empty())
        return 0;
    uint32_t whole = BigEndian32(chunks[0].bytes + 67);
    std::vector<JpegPayload> ordered = chunks;
    for (const JpegPayload& chunk : ordered)
        if (BigEndian32(chunk.bytes + 67) != whole)
            return 0;
    std::sort(ordered.begin(), ordered.end(), [](const JpegPayload& a, const JpegPayload& b) {
        return BigEndian32(a.bytes + 71) < BigEndian32(b.bytes + 71);
    });
    // Every byte of the whole is then in the file, so the whole is no larger than the file.
    uint64_t covered = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
        uint64_t offset = BigEndian32(ordered[i].bytes + 71);
        uint64_t length = ordered[i].size - kJpegExtendedXmpHeader;
        if (i > 0 && offset == BigEndian32(ordered[i - 1].bytes + 71) &&
            ordered[i].size == ordered[i - 1].size &&
            std::memcmp(ordered[i].bytes, ordered[i - 1].bytes, ordered[i].size) == 0)
            continue;
        if (offset != covered || length == 0 || offset + length > whole)
            return 0;
        covered += length;
    }
    if (covered != whole || whole == 0)
        return 0;
    extended->clear();
    extended->reserve(whole);
    for (size_t i = 0; i < ordered.size(); ++i)
        if (BigEndian32(ordered[i].bytes + 71) == extended->size())
            extended->insert(extended->end(), ordered[i].bytes + kJpegExtendedXmpHeader,
                             ordered[i].bytes + ordered[i].size);
    return 1;
}

// Another program's split: the extended packet's rdf:RDF content goes at the end of the
// standard packet's rdf:RDF, and the pointer to it is taken out. 0 when either has no rdf:RDF.
int MergeExtendedXmp(const std::vector<uint8_t>& standard, const ExtendedPointer& pointer,
                     const std::vector<uint8_t>& extended, std::vector<uint8_t>* merged) {
    const std::string open = "<rdf:RDF", close = "</rdf:RDF>";
    size_t start = FindText(extended, open, 0);
    if (start + open.size() >= extended.size() ||
        (extended[start + open.size()] != '>' && extended[start + open.size()] != ' ' &&
         extended[start + open.size()] != '\n' && extended[start + open.size()] != '\r' &&
         extended[start + open.size()] != '\t'))
        return 0;
    size_t contentStart = FindText(extended, ">", start) + 1;
    size_t contentEnd = FindLastText(extended, close);
    size_t insertAt = FindLastText(standard, close);
    if (contentStart > contentEnd || contentEnd >= extended.size() || insertAt >= standard.size() ||
        insertAt < pointer.end)
        return 0;
    merged->assign(standard.begin(), standard.begin() + std::ptrdiff_t(pointer.start));
    merged->insert(merged->end(), standard.begin() + std::ptrdiff_t(pointer.end),
                   standard.begin() + std::ptrdiff_t(insertAt));
    merged->insert(merged->end(), extended.begin() + std::ptrdiff_t(contentStart),
                   extended.begin() + std::ptrdiff_t(contentEnd));
    merged->insert(merged->end(), standard.begin() + std::ptrdiff_t(insertAt), standard.end());
    return 1;
}
} // namespace

std::vector<std::vector<uint8_t>> XmpSegmentPayloads(const std::vector<uint8_t>& packet) {
    std::vector<std::vector<uint8_t>> payloads;
    if (packet.size() <= kJpegStandardXmpLimit) {
        payloads.emplace_back(kJpegXmpSignature, kJpegXmpSignature + sizeof kJpegXmpSignature);
        payloads.back().insert(payloads.back().end(), packet.begin(), packet.end());
        return payloads;
    }
    std::string guid = Md5Hex(packet.data(), packet.size());
    std::string pointer = PointerPacket(guid);
    payloads.emplace_back(kJpegXmpSignature, kJpegXmpSignature + sizeof kJpegXmpSignature);
    payloads.back().insert(payloads.back().end(), pointer.begin(), pointer.end());
    for (size_t offset = 0; offset < packet.size(); offset += kJpegExtendedXmpChunkLimit) {
        size_t length = std::min(kJpegExtendedXmpChunkLimit, packet.size() - offset);
        std::vector<uint8_t> payload(kJpegExtendedXmpSignature,
                                     kJpegExtendedXmpSignature + sizeof kJpegExtendedXmpSignature);
        payload.insert(payload.end(), guid.begin(), guid.end());
        AppendBigEndian32(&payload, uint32_t(packet.size()));
        AppendBigEndian32(&payload, uint32_t(offset));
        payload.insert(payload.end(), packet.begin() + std::ptrdiff_t(offset),
                       packet.begin() + std::ptrdiff_t(offset + length));
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

std::vector<uint8_t> XmpFromJpegSegments(const std::vector<JpegPayload>& payloads,
                                         std::vector<std::string>* notes) {
    std::vector<uint8_t> standard;
    int haveStandard = 0;
    std::vector<JpegPayload> extended;
    for (const JpegPayload& payload : payloads) {
        if (!haveStandard && StartsWith(payload, kJpegXmpSignature, sizeof kJpegXmpSignature)) {
            standard.assign(payload.bytes + sizeof kJpegXmpSignature, payload.bytes + payload.size);
            haveStandard = 1;
        } else if (StartsWith(payload, kJpegExtendedXmpSignature,
                              sizeof kJpegExtendedXmpSignature)) {
            extended.push_back(payload);
        }
    }
    ExtendedPointer pointer;
    int points = haveStandard && FindExtendedPointer(standard, &pointer);
    if (!points) {
        if (!extended.empty())
            notes->push_back("extended XMP dropped (no standard XMP packet names it)");
        return standard;
    }
    std::vector<JpegPayload> chunks;
    int damaged = 0;
    for (const JpegPayload& payload : extended) {
        if (payload.size <= kJpegExtendedXmpHeader)
            damaged = 1;
        else if (SameGuid(payload.bytes + 35, standard.data() + pointer.guid))
            chunks.push_back(payload);
    }
    std::vector<uint8_t> whole;
    if (chunks.empty() && !damaged) {
        notes->push_back("extended XMP dropped (its segments are missing)");
        return standard;
    }
    if (damaged || !AssembleExtendedXmp(chunks, &whole)) {
        notes->push_back("damaged extended XMP dropped (its segments do not fit together)");
        return standard;
    }
    std::string digest = Md5Hex(whole.data(), whole.size());
    if (!SameGuid(reinterpret_cast<const uint8_t*>(digest.data()),
                  standard.data() + pointer.guid)) {
        notes->push_back("damaged extended XMP dropped (its MD5 is not its GUID)");
        return standard;
    }
    std::string ours = PointerPacket(digest);
    if (standard.size() == ours.size() &&
        std::memcmp(standard.data(), ours.data(), ours.size()) == 0)
        return whole;
    std::vector<uint8_t> merged;
    if (!MergeExtendedXmp(standard, pointer, whole, &merged)) {
        notes->push_back("extended XMP dropped (it or the standard packet has no rdf:RDF)");
        return standard;
    }
    return merged;
}
