/*
 * Runs the shared scanner over UTF-16 text with a sink that stores each token as an offset and a
 * length, allocating only for attributes. A token's span therefore has meaning only together with
 * the text given to init, while its attribute strings belong to the token until its next clear.
 * References in attribute names and values are decoded at once in the copies; tag names and text
 * keep theirs. A caller can decode text by passing a NUL-terminated copy to
 * replaceXMLReferences16.
 */
#include "player/foundation/text/XMLTokenizer16.h"

#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/XMLReferences.h"
#include "player/foundation/text/XMLTokenScan.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstring>

namespace {

uint16_t* copyUnitsOrNull(const uint16_t* begin, const uint16_t* end)
{
    // Lengths count 16-bit units, not bytes: a name of 4 units needs (4 + 1) * 2 = 10 bytes with
    // its terminator.
    const auto length = static_cast<size_t>(end - begin);
    auto* copy =
        static_cast<uint16_t*>(Krgc::systemAlloc((length + 1) * sizeof(uint16_t), Krgc::kSystemAllocCanFail));
    if (!copy)
        return nullptr;
    std::memcpy(copy, begin, length * sizeof(uint16_t));
    copy[length] = 0;
    return copy;
}

bool containsAmpersand(const uint16_t* begin, const uint16_t* end)
{
    for (const uint16_t* p = begin; p < end; ++p) {
        if (*p == '&')
            return true;
    }
    return false;
}

bool unitsEqual(const uint16_t* units, size_t length, const char* name)
{
    // The units are a slice without a terminator, so the length check is what keeps "l" from
    // matching "lt" and the loop from running past the name. Case counts here: "LT" is not "lt".
    if (std::strlen(name) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (units[i] != static_cast<unsigned char>(name[i]))
            return false;
    }
    return true;
}

class SpanSink {
public:
    SpanSink(XMLToken16& token, const uint16_t* text, int32_t version, bool useCodePage)
        : m_token(token)
        , m_text(text)
        , m_version(version)
        , m_useCodePage(useCodePage)
    {
    }
    ~SpanSink() { Krgc::systemFreeIfSet(m_pendingName); }

    void clear()
    {
        m_token.clear();
        dropAttributeName();
    }
    int text(const uint16_t* begin, const uint16_t* end)
    {
        span(XMLTOKEN_TEXT, begin, end);
        // Set for any '&', including one that starts no valid reference; it only tells the caller
        // that decoding may be needed.
        m_token.hasEntity = containsAmpersand(begin, end);
        return xmlscan::kTokenRead;
    }
    // The scanner passes CDATA without its markers but declarations and DOCTYPEs with their
    // delimiters, so "<![CDATA[x]]>" at the start of the text gives offset 9 and length 1.
    void markup(int32_t type, const uint16_t* begin, const uint16_t* end) { span(type, begin, end); }
    int tagName(const uint16_t* begin, const uint16_t* end)
    {
        span(XMLTOKEN_TAG, begin, end);
        // Reading the first unit is valid because the scanner rejects empty names. The slash stays
        // in the span: "</b>" at the start of the text gives offset 1 and length 2.
        m_token.endTag = *begin == '/';
        return xmlscan::kTokenRead;
    }
    int attributeName(const uint16_t* begin, const uint16_t* end)
    {
        m_pendingName = copyUnitsOrNull(begin, end);
        if (!m_pendingName)
            return xmlscan::kOutOfMemory;
        if (containsAmpersand(begin, end))
            replaceXMLReferences16(m_pendingName, m_version, m_useCodePage);
        return xmlscan::kTokenRead;
    }
    void dropAttributeName()
    {
        Krgc::systemFreeIfSet(m_pendingName);
        m_pendingName = nullptr;
    }
    void attributeValue(const uint16_t* begin, const uint16_t* end)
    {
        uint16_t* value = copyUnitsOrNull(begin, end);
        if (!value) {
            dropAttributeName();
            return;
        }
        // Decoding edits the private copy, never the caller's text, and is skipped for values
        // without '&'.
        if (containsAmpersand(begin, end))
            replaceXMLReferences16(value, m_version, m_useCodePage);
        m_token.addAttribute(m_pendingName, value);
        // Ownership has passed to the token, so the slot is emptied to keep dropAttributeName from
        // freeing the name again.
        m_pendingName = nullptr;
    }
    void emptyTag() { m_token.emptyTag = true; }

private:
    void span(int32_t type, const uint16_t* begin, const uint16_t* end)
    {
        m_token.type = type;
        // Measured from the start of the whole text, not from the cursor. In "<a>hi" the tag has
        // offset 1 and length 1, the text offset 3 and length 2.
        m_token.offset = static_cast<int32_t>(begin - m_text);
        m_token.length = static_cast<int32_t>(end - begin);
    }

    XMLToken16& m_token;
    const uint16_t* m_text;
    int32_t m_version;
    bool m_useCodePage;
    uint16_t* m_pendingName = nullptr;
};

struct NamedReference16 {
    const char* name;
    uint16_t unit;
};
// The names are distinct, so the order of entries does not affect the result.
const NamedReference16 kNamedReferences16[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"nbsp", 0x00A0}, {"quot", '"'},
};

}  // namespace

// Prepending makes the list run from the last attribute to the first, which is why a lookup finds
// the newest duplicate.
void XMLToken16::addAttribute(uint16_t* name, uint16_t* value)
{
    auto* attribute = static_cast<XMLTokenAttribute16*>(Krgc::systemAlloc(sizeof(XMLTokenAttribute16)));
    attribute->next = attributes;
    attribute->name = name;
    attribute->value = value;
    attributes = attribute;
}

const uint16_t* XMLToken16::findAttribute(const char* name) const
{
    for (const XMLTokenAttribute16* a = attributes; a; a = a->next) {
        const uint16_t* n = a->name;
        const char* m = name;
        for (; *n && *m; ++n, ++m) {
            // Only A to Z are folded. Other units compare by value, so the byte 0xE9 in name
            // matches the unit 0x00E9.
            const unsigned x = *n >= 'A' && *n <= 'Z' ? *n - 'A' + 'a' : *n;
            const unsigned y = *m >= 'A' && *m <= 'Z' ? *m - 'A' + 'a' : static_cast<unsigned char>(*m);
            if (x != y)
                break;
        }
        // Both strings must end together; otherwise "id" would match "idx".
        if (*n == 0 && *m == 0)
            return a->value;
    }
    return nullptr;
}

void XMLToken16::clear()
{
    while (XMLTokenAttribute16* a = attributes) {
        // The next link is read before the entry holding it is freed.
        attributes = a->next;
        Krgc::systemFreeIfSet(a->name);
        Krgc::systemFreeIfSet(a->value);
        Krgc::systemFree(a);
    }
    type = 0;
    emptyTag = false;
    hasEntity = false;
    endTag = false;
    offset = 0;
    length = 0;
}

// The tokenizer owns no text, so calling this again just restarts it on the new text with nothing
// to release.
void XMLTokenizer16::init(const uint16_t* text, int32_t version, bool useCodePage, bool ignoreWhite)
{
    m_text = text;
    m_cursor = text;
    m_version = version;
    m_ignoreWhite = ignoreWhite;
    m_useCodePage = version >= xmlscan::kFirstModernVersion && useCodePage;
}

int XMLTokenizer16::nextToken(XMLToken16& token)
{
    SpanSink sink(token, m_text, m_version, m_useCodePage);
    return xmlscan::scanToken(m_cursor, m_ignoreWhite, m_version, sink);
}

void replaceXMLReferences16(uint16_t* text, int32_t version, bool useCodePage)
{
    if (!text)
        return;
    // The version is tested again because this function can also be called directly with a flag
    // that has not been narrowed by init.
    const bool codePage = useCodePage && version >= xmlscan::kFirstModernVersion;
    xmlscan::replaceReferencesInPlace(text, [&](const uint16_t* name, size_t length, uint16_t* out) -> int {
        if (name[0] != '#') {
            for (const NamedReference16& reference : kNamedReferences16) {
                if (unitsEqual(name, length, reference.name)) {
                    out[0] = reference.unit;
                    return 1;
                }
            }
            return -1;
        }
        int32_t value = 0;
        if (!xmlscan::parseCharacterReference(name, length, &value))
            return -1;
        if (!codePage) {
            // The value is cut to 16 bits and surrogates are kept as they are, so
            // "&#55357;&#56832;" becomes a valid pair of two units. A zero unit yields nothing, as
            // it would end the string.
            out[0] = static_cast<uint16_t>(value);
            return out[0] ? 1 : 0;
        }
        // The bytes as the system code page; nothing when they do not convert.
        uint8_t bytes[2];
        // Zero filling leaves a terminator after the one or two bytes copied in.
        char native[3] = {};
        const int byteCount = xmlscan::referenceBytes(value, bytes);
        std::memcpy(native, bytes, static_cast<size_t>(byteCount));
        int units = 0;
        uint16_t* converted = byteCount ? nativeToNewUtf16(native, &units, kEncodingSystemCodePage, false) : nullptr;
        // Only results of one or two units are accepted; anything else gives 0 and the reference
        // vanishes.
        const int count = converted && units > 0 && units <= 2 ? units : 0;
        if (count)
            std::memcpy(out, converted, static_cast<size_t>(count) * sizeof(uint16_t));
        Krgc::systemFreeIfSet(converted);
        return count;
    });
}
