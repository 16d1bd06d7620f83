// Reading an XMP packet as the namespaced XML it is, far enough to find one property's values
// (attribute or element form, under whatever prefix binds its namespace) without mistaking text,
// comments or CDATA that merely spell its name. ImageOrientation reads and rewrites
// tiff:Orientation through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where one value of a property lies in the packet: bytes [begin, end), blanks around it left
// out.
struct XmpValueSpan {
    size_t begin, end;
};

// Every value of the property `name` of namespace `uri` in the packet, in the order they come:
// attributes of that name and the text of elements of that name that hold text only. None
// when the packet is not well-formed enough to tell (a tag or quote that never ends). A prefix
// bound nowhere names no namespace.
std::vector<XmpValueSpan> FindXmpProperty(const std::vector<uint8_t>& xmp, const std::string& uri,
                                          const std::string& name);

// The namespace of the TIFF properties, tiff:Orientation among them.
extern const char kXmpTiffNamespace[];
