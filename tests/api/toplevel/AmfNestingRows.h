// Values nested to a chosen depth in each container kind the AMF coders
// walk, as bytes: the rows the coders' nesting tests read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace amf_nesting_rows {

using Bytes = std::vector<uint8_t>;

// A stream nested levels deep: first, then each again for every level
// below it, the innermost value, then close once for every level.
struct Nesting {
    const char* what;
    uint32_t encoding;
    Bytes first;
    Bytes each;
    Bytes inner;
    Bytes close;

    Bytes build(size_t levels) const
    {
        Bytes data = first;
        data.reserve(levels * (each.size() + close.size()) + inner.size() + first.size());
        for (size_t i = 1; i < levels; ++i)
            data.insert(data.end(), each.begin(), each.end());
        data.insert(data.end(), inner.begin(), inner.end());
        for (size_t i = 0; i < levels; ++i)
            data.insert(data.end(), close.begin(), close.end());
        return data;
    }
};

inline const Nesting kNestings[] = {
        // An array of one dense element.
        {"AMF3 arrays", 3, {0x09, 0x03, 0x01}, {0x09, 0x03, 0x01}, {0x01}, {}},
        // An array whose one named member "a" holds the next.
        {"AMF3 named members", 3, {0x09, 0x01, 0x03, 0x61}, {0x09, 0x01, 0x00}, {0x01}, {0x01}},
        // An object whose member "a" holds the next: inline traits once, then
        // traits 0 and the name as string 0; the empty name ends each.
        {"AMF3 objects", 3, {0x0A, 0x0B, 0x01, 0x03, 0x61}, {0x0A, 0x01, 0x00}, {0x01}, {0x01}},
        // A Vector.<*> of one element; the type name "*" is string 0 after
        // the first.
        {"AMF3 object vectors", 3, {0x10, 0x03, 0x00, 0x03, 0x2A}, {0x10, 0x03, 0x00, 0x00}, {0x01}, {}},
        // A dictionary of one entry: an empty object as key, the next as value.
        {"AMF3 dictionaries", 3, {0x11, 0x03, 0x00, 0x0A, 0x0B, 0x01, 0x01}, {0x11, 0x03, 0x00, 0x0A, 0x01, 0x01},
         {0x01}, {}},
        {"AMF0 objects", 0, {0x03, 0x00, 0x01, 0x61}, {0x03, 0x00, 0x01, 0x61}, {0x05}, {0x00, 0x00, 0x09}},
        {"AMF0 associative arrays", 0, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x61},
         {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x61}, {0x05}, {0x00, 0x00, 0x09}},
        {"AMF0 strict arrays", 0, {0x0A, 0x00, 0x00, 0x00, 0x01}, {0x0A, 0x00, 0x00, 0x00, 0x01}, {0x05}, {}},
};

}  // namespace amf_nesting_rows
