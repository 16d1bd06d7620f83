// A small reader of the XML an XMP packet is: tags, attributes, namespace bindings in scope, and
// the markup that holds no properties (comments, CDATA, processing instructions, declarations).
#include "metadata/XmpPacket.h"

#include <cstring>
#include <utility>

const char kXmpTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";

namespace {
// The packet and the reader's place in it.
struct XmlCursor {
    const std::vector<uint8_t>& bytes;
    size_t at;
};

int IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int IsNameByte(uint8_t c) {
    return !IsBlank(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

int StartsWith(const XmlCursor& cursor, const char* text) {
    size_t length = std::strlen(text);
    return cursor.bytes.size() - cursor.at >= length &&
           std::memcmp(cursor.bytes.data() + cursor.at, text, length) == 0;
}

// Moves past the next `text`; 0 when it never comes.
int SkipPast(XmlCursor* cursor, const char* text) {
    size_t length = std::strlen(text);
    for (; cursor->bytes.size() - cursor->at >= length; ++cursor->at)
        if (std::memcmp(cursor->bytes.data() + cursor->at, text, length) == 0) {
            cursor->at += length;
            return 1;
        }
    return 0;
}

void SkipBlanks(XmlCursor* cursor) {
    while (cursor->at < cursor->bytes.size() && IsBlank(cursor->bytes[cursor->at]))
        ++cursor->at;
}

std::string ReadName(XmlCursor* cursor) {
    size_t start = cursor->at;
    while (cursor->at < cursor->bytes.size() && IsNameByte(cursor->bytes[cursor->at]))
        ++cursor->at;
    return std::string(cursor->bytes.begin() + long(start),
                       cursor->bytes.begin() + long(cursor->at));
}

struct XmlAttribute {
    std::string name;
    size_t valueBegin, valueEnd; // inside the quotes
};

// One start or empty tag, the cursor just past its '<'.
struct XmlTag {
    std::string name;
    std::vector<XmlAttribute> attributes;
    int empty; // ends in "/>"
};

int ReadTag(XmlCursor* cursor, XmlTag* tag) {
    tag->name = ReadName(cursor);
    tag->attributes.clear();
    tag->empty = 0;
    if (tag->name.empty())
        return 0;
    for (;;) {
        SkipBlanks(cursor);
        if (cursor->at >= cursor->bytes.size())
            return 0;
        uint8_t c = cursor->bytes[cursor->at];
        if (c == '>') {
            ++cursor->at;
            return 1;
        }
        if (c == '/') {
            if (!StartsWith(*cursor, "/>"))
                return 0;
            cursor->at += 2;
            tag->empty = 1;
            return 1;
        }
        XmlAttribute attribute;
        attribute.name = ReadName(cursor);
        SkipBlanks(cursor);
        if (attribute.name.empty() || cursor->at >= cursor->bytes.size() ||
            cursor->bytes[cursor->at] != '=')
            return 0;
        ++cursor->at;
        SkipBlanks(cursor);
        if (cursor->at >= cursor->bytes.size())
            return 0;
        uint8_t quote = cursor->bytes[cursor->at];
        if (quote != '"' && quote != '\'')
            return 0;
        attribute.valueBegin = ++cursor->at;
        while (cursor->at < cursor->bytes.size() && cursor->bytes[cursor->at] != quote)
            ++cursor->at;
        if (cursor->at >= cursor->bytes.size())
            return 0;
        attribute.valueEnd = cursor->at++;
        tag->attributes.push_back(attribute);
    }
}

// The namespace bindings in scope: prefix and URI, innermost last, with the count each open
// element added.
struct XmlScopes {
    std::vector<std::pair<std::string, std::string>> bindings;
    std::vector<size_t> added;
};

// The URI a prefix is bound to; 0 when it is bound nowhere.
int ResolvePrefix(const XmlScopes& scopes, const std::string& prefix, std::string* uri) {
    for (size_t i = scopes.bindings.size(); i-- > 0;)
        if (scopes.bindings[i].first == prefix) {
            *uri = scopes.bindings[i].second;
            return 1;
        }
    return 0;
}

// Splits "prefix:local"; an unprefixed name has the empty prefix.
void SplitName(const std::string& name, std::string* prefix, std::string* local) {
    size_t colon = name.find(':');
    *prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    *local = colon == std::string::npos ? name : name.substr(colon + 1);
}

XmpValueSpan TrimmedSpan(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
    while (begin < end && IsBlank(bytes[begin]))
        ++begin;
    while (end > begin && IsBlank(bytes[end - 1]))
        --end;
    return XmpValueSpan{begin, end};
}

// The finder's state: what it looks for and what it found.
struct PropertySearch {
    const std::string& uri;
    const std::string& name;
    std::vector<XmpValueSpan> found;
};

// 1 when the qualified name, resolved in these scopes, is the property. A prefix bound nowhere
// names no namespace, so no property either.
int IsProperty(const XmlScopes& scopes, const std::string& qualified, const PropertySearch& search,
               int attribute) {
    std::string prefix, local, uri;
    SplitName(qualified, &prefix, &local);
    // An unprefixed attribute is in no namespace; "xml" is bound by XML itself.
    if ((attribute && prefix.empty()) || prefix == "xml" || prefix == "xmlns")
        return 0;
    if (!ResolvePrefix(scopes, prefix, &uri))
        return 0;
    return uri == search.uri && local == search.name;
}

// One start tag: its bindings opened, its attributes searched.
int TakeStartTag(const XmlCursor& cursor, const XmlTag& tag, XmlScopes* scopes,
                 PropertySearch* search, int* elementIsProperty) {
    size_t added = 0;
    for (const XmlAttribute& attribute : tag.attributes) {
        std::string value(cursor.bytes.begin() + long(attribute.valueBegin),
                          cursor.bytes.begin() + long(attribute.valueEnd));
        if (attribute.name == "xmlns")
            scopes->bindings.emplace_back("", value);
        else if (attribute.name.compare(0, 6, "xmlns:") == 0)
            scopes->bindings.emplace_back(attribute.name.substr(6), value);
        else
            continue;
        ++added;
    }
    scopes->added.push_back(added);
    for (const XmlAttribute& attribute : tag.attributes) {
        if (IsProperty(*scopes, attribute.name, *search, 1))
            search->found.push_back(
                TrimmedSpan(cursor.bytes, attribute.valueBegin, attribute.valueEnd));
    }
    *elementIsProperty = IsProperty(*scopes, tag.name, *search, 0);
    return 1;
}

void CloseScope(XmlScopes* scopes) {
    if (scopes->added.empty())
        return;
    scopes->bindings.resize(scopes->bindings.size() - scopes->added.back());
    scopes->added.pop_back();
}

// Reads the whole packet; 0 when it is not well-formed enough to trust what was found.
int SearchPacket(XmlCursor* cursor, PropertySearch* search) {
    XmlScopes scopes;
    const std::vector<uint8_t>& bytes = cursor->bytes;
    while (cursor->at < bytes.size()) {
        if (bytes[cursor->at] != '<') {
            ++cursor->at;
            continue;
        }
        int skipped = 1;
        if (StartsWith(*cursor, "<!--"))
            skipped = SkipPast(cursor, "-->");
        else if (StartsWith(*cursor, "<![CDATA["))
            skipped = SkipPast(cursor, "]]>");
        else if (StartsWith(*cursor, "<?"))
            skipped = SkipPast(cursor, "?>");
        else if (StartsWith(*cursor, "<!"))
            skipped = SkipPast(cursor, ">");
        else if (StartsWith(*cursor, "</")) {
            skipped = SkipPast(cursor, ">");
            CloseScope(&scopes);
        } else {
            ++cursor->at;
            XmlTag tag;
            int elementIsProperty = 0;
            if (!ReadTag(cursor, &tag) ||
                !TakeStartTag(*cursor, tag, &scopes, search, &elementIsProperty))
                return 0;
            if (tag.empty) {
                CloseScope(&scopes);
            } else if (elementIsProperty) {
                // The property's text, when it holds text only.
                size_t begin = cursor->at;
                while (cursor->at < bytes.size() && bytes[cursor->at] != '<')
                    ++cursor->at;
                if (StartsWith(*cursor, "</"))
                    search->found.push_back(TrimmedSpan(bytes, begin, cursor->at));
            }
        }
        if (!skipped)
            return 0;
    }
    return 1;
}
} // namespace

std::vector<XmpValueSpan> FindXmpProperty(const std::vector<uint8_t>& xmp, const std::string& uri,
                                          const std::string& name) {
    XmlCursor cursor{xmp, 0};
    PropertySearch search{uri, name, {}};
    if (!SearchPacket(&cursor, &search))
        return {};
    return search.found;
}
