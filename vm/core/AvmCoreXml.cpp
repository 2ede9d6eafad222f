// The text services E4X asks of the core: escaping for element content and
// attribute values, the XML text of any value, and the XML name test.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/XmlNameChars.h"

#include "vm/values/strings/String.h"

#include <vector>

namespace tolvane {

namespace {

bool isXmlWhiteSpace(uint16_t unit)
{
    return unit == 0x09 || unit == 0x0A || unit == 0x0D || unit == 0x20;
}

// The characters [start, end) of text with every character that escape
// answers an entity for replaced by it. Text that needs no entity is
// answered as it is (or as its substring); otherwise the runs between the
// entities are copied whole.
template <class Escape>
String* escapeRange(AvmCore* core, String* text, int32_t start, int32_t end, Escape escape)
{
    int32_t first = start;
    while (first < end && !escape(text->charCodeAt(first)))
        ++first;
    if (first == end)
        return start == 0 && end == text->length() ? text : text->substringByIndex(start, end);
    std::vector<uint16_t> out;
    out.reserve(static_cast<size_t>(end - start) + 16);
    for (int32_t i = start; i < first; ++i)
        out.push_back(text->charCodeAt(i));
    for (int32_t i = first; i < end; ++i) {
        const uint16_t unit = text->charCodeAt(i);
        if (const char* entity = escape(unit)) {
            for (; *entity; ++entity)
                out.push_back(static_cast<uint8_t>(*entity));
        } else {
            out.push_back(unit);
        }
    }
    return core->newStringFromUtf16(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace

String* AvmCore::escapeElementText(String* text, bool trim)
{
    int32_t start = 0;
    int32_t end = text->length();
    if (trim) {
        while (end > 0 && isXmlWhiteSpace(text->charCodeAt(end - 1)))
            --end;
        while (start < end && isXmlWhiteSpace(text->charCodeAt(start)))
            ++start;
        if (start == end)
            return kEmptyString;
    }
    return escapeRange(this, text, start, end, elementTextEntity);
}

String* AvmCore::escapeAttributeValue(Atom value)
{
    String* text = atomToString(value);
    return escapeRange(this, text, 0, text->length(), attributeValueEntity);
}

String* AvmCore::atomToXMLString(Atom value)
{
    if (atomIsNull(value))
        return knull;
    switch (atomKind(value)) {
    case kObjectType:
        if (atomIsBuiltinKindIn(value, builtinTypeBit(kBuiltinXML) | builtinTypeBit(kBuiltinXMLList)))
            return atomToScriptObject(value)->toXMLString();
        return escapeElementText(atomToString(value), true);
    case kStringType:
    case kNamespaceType:
        return escapeElementText(atomToString(value), true);
    case kSpecialType:
        return kundefined;
    default:
        return atomToString(value);
    }
}

bool AvmCore::isXMLName(Atom value)
{
    if (value <= kUndefinedAtom)
        return false;
    const String* name = atomToString(value);
    if (name->isEmpty())
        return false;
    // An NCName: no colon anywhere.
    const uint16_t first = name->charCodeAt(0);
    if (!isXMLLetter(first) && first != '_')
        return false;
    for (int32_t i = 1; i < name->length(); ++i) {
        const uint16_t unit = name->charCodeAt(i);
        const bool allowed = isXMLDigit(unit) || isXMLLetter(unit) || unit == '-' || unit == '.' || unit == '_' ||
                             isXMLCombiningChar(unit) || isXMLExtender(unit);
        if (!allowed)
            return false;
    }
    return true;
}

}  // namespace tolvane
