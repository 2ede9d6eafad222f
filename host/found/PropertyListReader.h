// The XML property-list reader (Info.plist and the like).
//
// A document is read whole or not at all: any fault (an unclosed or
// mismatched tag, a dictionary key without a value, text outside a value, a
// second root, an unknown element, a malformed number, date, data or entity,
// nesting deeper than kMaxDepth, a byte sequence that is not well-formed
// UTF-8 or UTF-16) gives no value and the reason, never part of a tree.
//
// Accepted: an optional byte-order mark (UTF-8, or UTF-16 either way round),
// the XML declaration and other processing instructions, comments, a
// DOCTYPE without an internal subset, then one `plist` element holding one
// value: `dict` (`key` then value, repeated; a repeated key keeps the last
// value), `array`, `string`, `integer` (decimal, 64-bit), `real` (also
// "nan", "inf", "+infinity" ...), `true`, `false`, `date`
// (YYYY-MM-DDTHH:MM:SSZ) and `data` (base64). Text may hold the five
// predefined entities, character references and CDATA sections.
//
// The reader keeps its own stack of open containers: it never recurses on the
// input's depth, whatever the input.
#pragma once

#include "host/found/PropertyValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class PropertyListReader {
public:
    // Open containers (dict and array) one document may nest.
    static constexpr size_t kMaxDepth = 512;
    // Largest file readFile takes.
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;

    // The document's value; none, with the reason in *error, when it is not read.
    static std::optional<PropertyValue> read(std::string_view bytes, std::string* error = nullptr);
    static std::optional<PropertyValue> readFile(const std::string& path, std::string* error = nullptr);
};

}  // namespace host
