/*
 * Turns 8-bit XML-like text into tokens that own their strings. Each nextToken call builds a
 * short-lived sink around the caller's token and lets the shared scanner drive it; the sink copies
 * every reported piece into the token and rewrites references in that copy, so the source text is
 * never changed. The cursor stays in the tokenizer between calls, and a null cursor, as before
 * init or after releaseText, reads as end of text. Names, values and long texts come from the
 * system allocator and must be freed through it.
 */
#include "player/foundation/text/XMLTokenizer.h"

#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/numeric/SaturatedDecimal.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf8.h"
#include "player/foundation/text/XMLReferences.h"
#include "player/foundation/text/XMLTokenScan.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstring>

const char kXMLNamedEntities[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0\xA0"
                                 "nbsp\0";

namespace {

// The source needs no terminator, so pieces can be cut straight out of the scanned text. The
// allocation is allowed to fail, and callers must handle null.
char* copyOrNull(const char* begin, size_t length)
{
    auto* copy = static_cast<char*>(Krgc::systemAlloc(length + 1, Krgc::kSystemAllocCanFail));
    if (!copy)
        return nullptr;
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

// The byte of a named entity of the table (ASCII case ignored), or -1.
int namedEntityByte(const char* table, const char* name, size_t length)
{
    // An entry is one byte, a name and a NUL, so the step is the name length plus 2: from the amp
    // entry it is 3 + 2 = 5 bytes to the quot entry. A null table simply holds no names.
    for (const char* entry = table; entry && *entry; entry += std::strlen(entry + 1) + 2) {
        const char* entryName = entry + 1;
        // The name is a slice without a terminator, so its length has to match first; otherwise
        // "am" would pass as a prefix of "amp".
        if (std::strlen(entryName) == length && compareNoCaseN(entryName, name, static_cast<int>(length)) == 0)
            return static_cast<unsigned char>(entry[0]);
    }
    return -1;
}

// The scanner calls clear at the start of each pass, then reports one text, markup or tag name.
// After a tag name, each attributeName is followed by either attributeValue or dropAttributeName.
class TokenSink {
public:
    TokenSink(XMLToken& token, int32_t version, bool useCodePage, bool condense, const char* entities)
        : m_token(token)
        , m_version(version)
        , m_useCodePage(useCodePage)
        , m_condense(condense)
        , m_entities(entities)
    {
    }
    ~TokenSink() { Krgc::systemFreeIfSet(m_pendingName); }

    void clear()
    {
        m_token.clear();
        dropAttributeName();
    }
    int text(const char* begin, const char* end)
    {
        m_token.setType(XMLTOKEN_TEXT);
        if (!copyText(begin, end))
            return xmlscan::kOutOfMemory;
        // Blanks are condensed before references are replaced, so only literal blanks collapse:
        // the two spaces written as "&#32;&#32;" both survive.
        if (m_condense)
            condenseWhitespace(m_token.text());
        replace(m_token.text());
        return xmlscan::kTokenRead;
    }
    void markup(int32_t type, const char* begin, const char* end)
    {
        // No replacement happens here, so "&amp;" inside a CDATA section, declaration or DOCTYPE
        // stays as written.
        m_token.setType(type);
        copyText(begin, end);
    }
    int tagName(const char* begin, const char* end)
    {
        m_token.setType(XMLTOKEN_TAG);
        if (!copyText(begin, end))
            return xmlscan::kOutOfMemory;
        replace(m_token.text());
        return xmlscan::kTokenRead;
    }
    int attributeName(const char* begin, const char* end)
    {
        // The slot is empty at this point because the scanner has finished the previous name by
        // storing or dropping it. Storing over a live name would leak it.
        m_pendingName = copyOrNull(begin, static_cast<size_t>(end - begin));
        if (!m_pendingName)
            return xmlscan::kOutOfMemory;
        replace(m_pendingName);
        return xmlscan::kTokenRead;
    }
    void dropAttributeName()
    {
        Krgc::systemFreeIfSet(m_pendingName);
        m_pendingName = nullptr;
    }
    void attributeValue(const char* begin, const char* end)
    {
        char* value = copyOrNull(begin, static_cast<size_t>(end - begin));
        if (!value) {
            dropAttributeName();
            return;
        }
        replace(value);
        m_token.addAttribute(m_pendingName, value);
        // The token owns the name now; without this reset the next clear would free it a second
        // time.
        m_pendingName = nullptr;
    }
    void emptyTag() { m_token.setEmptyTag(true); }

private:
    bool copyText(const char* begin, const char* end)
    {
        m_token.setText(begin, static_cast<size_t>(end - begin));
        return m_token.text() != nullptr;
    }
    void replace(char* text) { replaceXMLReferences(text, m_version, m_useCodePage, m_entities); }

    XMLToken& m_token;
    int32_t m_version;
    bool m_useCodePage;
    bool m_condense;
    const char* m_entities;
    // The name waiting for its value, owned by the sink until it is handed to the token or
    // dropped.
    char* m_pendingName = nullptr;
};

}  // namespace

// ---- Tokens

void XMLToken::setText(const char* source, size_t length)
{
    // The old heap text goes before the copy is made, so source must not point into this token's
    // own text.
    if (m_text && m_text != m_inline)
        Krgc::systemFree(m_text);
    if (length < kInlineBytes) {
        std::memcpy(m_inline, source, length);
        m_inline[length] = '\0';
        m_text = m_inline;
        return;
    }
    m_text = copyOrNull(source, length);
}

void XMLToken::addAttribute(char* name, char* value)
{
    auto* attribute = static_cast<XMLTokenAttribute*>(Krgc::systemAlloc(sizeof(XMLTokenAttribute)));
    attribute->next = m_attributes;
    attribute->name = name;
    attribute->value = value;
    m_attributes = attribute;
}

const char* XMLToken::findAttribute(const char* name) const
{
    // Attributes are prepended, so the walk goes from last to first: for a="1" A="2" a lookup of
    // "a" gives "2". The result belongs to the token and dies with its next clear.
    for (const XMLTokenAttribute* a = m_attributes; a; a = a->next) {
        if (equalsNoCase(a->name, name))
            return a->value;
    }
    return nullptr;
}

// out is written only on success, so a caller's default survives a missing or unusable value.
bool XMLToken::getAttributeInt(const char* name, int32_t* out) const
{
    const char* value = findAttribute(name);
    if (!value)
        return false;
    int32_t result = 0;
    if (!parseSaturatedDecimal(value, &result))
        return false;
    *out = result;
    return true;
}

bool XMLToken::getAttributeNumber(const char* name, double* out) const
{
    const char* value = findAttribute(name);
    return value && parseDouble(value, out, false);
}

void XMLToken::clear()
{
    if (m_text && m_text != m_inline)
        Krgc::systemFree(m_text);
    // After a clear text() is null, whereas setText with length 0 leaves it pointing at an empty
    // inline string.
    m_text = nullptr;
    m_inline[0] = '\0';
    while (XMLTokenAttribute* a = m_attributes) {
        m_attributes = a->next;
        Krgc::systemFreeIfSet(a->name);
        Krgc::systemFreeIfSet(a->value);
        Krgc::systemFree(a);
    }
    m_type = 0;
    m_emptyTag = false;
}

// ---- The tokenizer

void XMLTokenizer::init(const char* text, int32_t version, bool useCodePage, bool copyText, bool ignoreWhite)
{
    // An earlier copy is freed first, so text must not point into it.
    releaseText();
    if (copyText && text) {
        m_text = copyOrNull(text, std::strlen(text));
        m_ownsText = m_text != nullptr;
    } else {
        // Nothing writes through m_text; the cast only lets one member hold either the borrowed
        // text or the owned copy.
        m_text = const_cast<char*>(text);
    }
    m_cursor = m_text;
    m_version = version;
    m_ignoreWhite = ignoreWhite;
    m_useCodePage = version >= xmlscan::kFirstModernVersion && useCodePage;
    condenseWhite = false;
}

void XMLTokenizer::releaseText()
{
    if (m_ownsText)
        Krgc::systemFree(m_text);
    m_text = nullptr;
    m_ownsText = false;
    m_cursor = nullptr;
}

// The token is emptied as scanning starts, so one token can serve a whole loop, but its strings
// must be used or copied before the next call.
int XMLTokenizer::nextToken(XMLToken& token, const char* entityTable)
{
    TokenSink sink(token, m_version, m_useCodePage, condenseWhite, entityTable);
    return xmlscan::scanToken(m_cursor, m_ignoreWhite, m_version, sink);
}

// ---- Text rewriting

bool parseSaturatedDecimal(const char* text, int32_t* out)
{
    const char* p = skipNumberSpaces(text);
    const bool negative = parseNumberSign(&p);
    int32_t value = 0;
    // An unmoved position means there were no digits, as in "-" or "abc".
    if (readSaturatedDecimal(p, &value) == p)
        return false;
    *out = negative ? -value : value;
    return true;
}

void condenseWhitespace(char* text)
{
    if (!text)
        return;
    // Writing in place works because out never passes p: each input character produces at most one
    // output character. Runs at either end also leave one space, so "\t a\n" becomes " a ".
    char* out = text;
    bool inRun = false;
    for (const char* p = text; *p; ++p) {
        if (xmlscan::isWhite(*p)) {
            if (!inRun)
                *out++ = ' ';
            inRun = true;
        } else {
            *out++ = *p;
            inRun = false;
        }
    }
    *out = '\0';
}

void replaceXMLReferences(char* text, int32_t version, bool useCodePage, const char* entityTable)
{
    if (!text)
        return;
    const bool modern = version >= xmlscan::kFirstModernVersion;
    // The callback returns how many bytes it wrote to out, 0 for a reference that yields nothing,
    // or -1 for one it does not recognise.
    xmlscan::replaceReferencesInPlace(text, [&](const char* name, size_t length, char* out) -> int {
        if (name[0] != '#') {
            const int byte = namedEntityByte(entityTable, name, length);
            if (byte < 0)
                return -1;
            out[0] = static_cast<char>(byte);
            return byte ? 1 : 0;
        }
        int32_t value = 0;
        if (!xmlscan::parseCharacterReference(name, length, &value))
            return -1;
        uint8_t bytes[2];
        const int byteCount = xmlscan::referenceBytes(value, bytes);
        // Older content gets the raw one or two bytes, with no UTF-8 encoding or code page
        // conversion.
        if (!modern) {
            std::memcpy(out, bytes, static_cast<size_t>(byteCount));
            return byteCount;
        }
        if (!useCodePage) {
            // Modulo 65536 as UTF-8; a lone surrogate becomes U+FFFD.
            auto unit = static_cast<uint16_t>(value);
            // A value of 65601 has been cut to 65, the letter A; 65536 is cut to 0 and yields
            // nothing, since a NUL would end the string early.
            if (unit == 0)
                return 0;
            if (isHighSurrogate(unit) || isLowSurrogate(unit))
                unit = kReplacementCharacter;
            auto* bytesOut = reinterpret_cast<uint8_t*>(out);
            return encodeUtf8Char(unit, 0, bytesOut, bytesOut + 3);
        }
        // The bytes as the system code page; nothing when they do not convert.
        char native[3] = {};
        std::memcpy(native, bytes, static_cast<size_t>(byteCount));
        char* converted = byteCount ? codePageTextToNewUtf8(native, kEncodingSystemCodePage, false) : nullptr;
        int count = 0;
        // A conversion longer than the reference limit is discarded; count stays 0 and the
        // reference disappears.
        if (converted && std::strlen(converted) <= static_cast<size_t>(xmlscan::kMaxReferenceUnits)) {
            count = static_cast<int>(std::strlen(converted));
            std::memcpy(out, converted, static_cast<size_t>(count));
        }
        Krgc::systemFreeIfSet(converted);
        return count;
    });
}
