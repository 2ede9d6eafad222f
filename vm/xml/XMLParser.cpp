/*
 * Splits an XML source string into tokens and turns a start tag's raw names and values into an
 * element's namespaces and attributes. getNext picks a reader by the characters at m_position; the
 * reader fills the XMLTag and moves m_position past what it consumed. Names and text go through
 * decodeEntities, which looks up named references in a table kept on the core. A tag's attributes
 * stay a flat name and value list until copyAttributesAndNamespaces binds them, with
 * resolveTagPrefix looking up the prefixes. XMLPrefixScopes can answer for the ancestors, provided
 * its open and close calls pair up.
 */
#include "vm/xml/XMLParser.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/HeapHashtable.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLErrorIds.h"

#include <string>
#include <unordered_set>

namespace tolvane {

// ---- Tags

void XMLTag::reset()
{
    // Nothing may carry over from the previous token: readTag only appends to attrs, and it sets
    // empty only for a tag that ends in "/>".
    value = nullptr;
    type = kNone;
    empty = false;
    if (attrs.length())
        attrs.clear();
}

bool XMLTag::nextAttribute(uint32_t& index, String*& name, String*& attributeValue) const
{
    // Both halves of a pair must exist. With four entries the walk reads at index 0 and 2, then
    // stops at 4 and leaves name and attributeValue untouched.
    if (index + 1 >= attrs.length())
        return false;
    name = attrs.get(index);
    attributeValue = attrs.get(index + 1);
    index += 2;
    return true;
}

// ---- Construction

namespace {

// The six named entities.
struct Entity {
    const char* name;
    uint16_t code;
};
// decodeReference refuses bodies of more than four units before the lookup, so adding a name
// longer than "nbsp" means changing that limit too.
constexpr Entity kEntities[] = {
    {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}, {"nbsp", 0xA0},
};

}  // namespace

XMLParser::XMLParser(AvmCore* core, String* source) : m_core(core), m_source(source)
{
    // A source of "ab", NUL, "cd" is cut to "ab". A leading NUL leaves the empty string, and the
    // first getNext then reports the end of the document.
    if (!(*core->currentCompatibilityFlags() & kCompatXmlKeepsNul)) {
        const int32_t nul = source->indexOfCharCode(0, 0, source->length());
        if (nul >= 0)
            m_source = nul == 0 ? core->kEmptyString : source->substringByIndex(0, nul);
    }
    // Taken after the cut, because the scans are bounded by m_length and must not reach the
    // characters behind the NUL.
    m_length = m_source->length();
    // The table lives on the core, so later parsers of the same core find it filled. Its keys are
    // atoms of interned strings, which is why decodeReference interns a name before it looks it
    // up.
    if (!core->xmlEntities) {
        HeapHashtable* table = HeapHashtable::create(core->gc);
        for (const Entity& entity : kEntities)
            table->put(core->internConstantCString(entity.name)->toAtom(), integerToAtom(entity.code));
        core->xmlEntities = table;
    }
}

// ---- Scanning helpers

bool XMLParser::startsWith(int32_t index, const char* text, bool ignoreCase) const
{
    // The literal ends at its zero byte and the source at m_length: a source that stops in the
    // middle of the literal is no match.
    for (int32_t i = 0; text[i]; ++i) {
        if (index + i >= m_length)
            return false;
        uint32_t c = at(index + i);
        uint32_t t = static_cast<uint8_t>(text[i]);
        if (ignoreCase) {
            if (c >= 'a' && c <= 'z')
                c -= 'a' - 'A';
            if (t >= 'a' && t <= 'z')
                t -= 'a' - 'A';
        }
        if (c != t)
            return false;
    }
    return true;
}

int32_t XMLParser::find(int32_t start, const char* text) const
{
    return m_source->indexOfLatin1(text, -1, start, m_length);
}

int32_t XMLParser::skipWhitespace(int32_t index) const
{
    while (index < m_length && isWhitespace(at(index)))
        ++index;
    return index;
}

// ---- Tokens

int32_t XMLParser::getNext(XMLTag& tag)
{
    tag.reset();
    // Whitespace is dropped before the kind of token is decided, so a plain run of it makes no
    // text token, and one that reaches the end of the source gives kEndOfDocument.
    if (ignoreWhitespace)
        m_position = skipWhitespace(m_position);
    if (m_position >= m_length)
        return kEndOfDocument;
    if (at(m_position) != '<')
        return readText(tag);
    // Longer openings are tested before the shorter ones that would also match: "<?" fits the XML
    // declaration too, and readTag would take "<!--" for the start of an element name. The space
    // in "<?xml " sends "<?xml-stylesheet" on to the processing instructions. The declaration's
    // value starts at offset 2 and so keeps its "xml".
    if (startsWith(m_position, "<?xml ", true))
        return readDelimited(tag, m_position + 6, "?>", XMLTag::kXMLDeclaration, kUnterminatedXMLDeclaration,
                             m_position + 2);
    if (startsWith(m_position, "<!DOCTYPE", true))
        return readDocType(tag);
    if (startsWith(m_position, "<![CDATA[", true))
        return readDelimited(tag, m_position + 9, "]]>", XMLTag::kCDataSection, kUnterminatedCData, m_position + 9);
    if (startsWith(m_position, "<?", false))
        return readDelimited(tag, m_position + 2, "?>", XMLTag::kProcessingInstruction,
                             kUnterminatedProcessingInstruction, m_position + 2);
    if (startsWith(m_position, "<!--", false))
        return readDelimited(tag, m_position + 4, "-->", XMLTag::kComment, kUnterminatedComment, m_position + 4);
    return readTag(tag);
}

// The position moves only on success; after a missing terminator it still stands at the token's
// opening. For "<![CDATA[x]]>" at 0 the body starts at 9, the terminator is found at 10, the value
// is "x" and the position becomes 13.
int32_t XMLParser::readDelimited(XMLTag& tag, int32_t bodyStart, const char* terminator, int32_t type,
                                 int32_t missing, int32_t valueStart)
{
    const int32_t end = find(bodyStart, terminator);
    if (end < 0)
        return missing;
    tag.type = type;
    tag.value = m_source->substringByIndex(valueStart, end);
    m_position = end + static_cast<int32_t>(std::char_traits<char>::length(terminator));
    return kOk;
}

int32_t XMLParser::readDocType(XMLTag& tag)
{
    // Nested brackets of an internal subset: "<" opens, ">" closes, and the
    // ">" at depth 0 ends the declaration.
    int32_t depth = 0;
    // Starts behind the declaration's own "<", which must not count. In "<!DOCTYPE a [<!ELEMENT a
    // ANY>]>" the inner "<" raises depth to 1, its ">" brings it back to 0, and the last ">" ends
    // the token.
    for (int32_t i = m_position + 1; i < m_length; ++i) {
        const uint32_t c = at(i);
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            if (depth == 0) {
                tag.type = XMLTag::kDocumentType;
                tag.value = m_source->substringByIndex(m_position, i + 1);
                m_position = i + 1;
                return kOk;
            }
            --depth;
        }
    }
    return kUnterminatedDocTypeDeclaration;
}

int32_t XMLParser::readText(XMLTag& tag)
{
    const int32_t start = m_position;
    // getNext has seen that the character at start is no "<", so the search begins one further on.
    // With no "<" ahead the text runs to the end of the source.
    int32_t end = m_source->indexOfCharCode('<', start + 1, m_length);
    if (end < 0)
        end = m_length;
    m_position = end;
    String* text = decodeEntities(start, end, false);
    // The trim works on decoded text, so whitespace written as a reference goes too: "a&#32;"
    // becomes "a". getNext has already skipped plain leading whitespace, which leaves the first
    // loop only what references produced. Text made of nothing but such references ends as an
    // empty text token.
    if (ignoreWhitespace && trimText) {
        int32_t first = 0;
        int32_t last = text->length();
        while (first < last && isWhitespace(text->charCodeAt(first)))
            ++first;
        while (last > first && isWhitespace(text->charCodeAt(last - 1)))
            --last;
        if (first != 0 || last != text->length())
            text = text->substringByIndex(first, last);
    }
    tag.type = XMLTag::kText;
    tag.value = text;
    return kOk;
}

// An end tag comes out as an element token too: a slash ends the name only when ">" follows it, so
// "</a>" gives the value "/a". tag.type is set before the attributes are read, so a failing tag
// can already look like an element; check the status first.
int32_t XMLParser::readTag(XMLTag& tag)
{
    const int32_t nameStart = m_position + 1;
    int32_t i = nameStart;
    while (i < m_length) {
        const uint32_t c = at(i);
        if (c == '>' || isWhitespace(c) || (c == '/' && i + 1 < m_length && at(i + 1) == '>'))
            break;
        ++i;
    }
    // An empty name, as in "<>" or "</>", is malformed, and so is a source that ends within the
    // name.
    if (i == nameStart || i >= m_length)
        return kMalformedElement;
    tag.type = XMLTag::kElement;
    tag.value = decodeEntities(nameStart, i, true);

    for (;;) {
        i = skipWhitespace(i);
        if (i >= m_length)
            return kMalformedElement;
        const uint32_t c = at(i);
        if (c == '/' && i + 1 < m_length && at(i + 1) == '>') {
            tag.empty = true;
            m_position = i + 2;
            return kOk;
        }
        if (c == '>') {
            m_position = i + 1;
            return kOk;
        }
        // A slash does not stop an attribute name, so "b/>" reads the name "b/" and then fails for
        // want of "=". An attribute without a value fails the same way.
        const int32_t attrStart = i;
        while (i < m_length && !isWhitespace(at(i)) && at(i) != '=' && at(i) != '>')
            ++i;
        if (i == attrStart)
            return kMalformedElement;
        String* name = decodeEntities(attrStart, i, true);
        i = skipWhitespace(i);
        if (i >= m_length || at(i) != '=')
            return kMalformedElement;
        i = skipWhitespace(i + 1);
        if (i >= m_length || (at(i) != '"' && at(i) != '\''))
            return kMalformedElement;
        // The value ends at the quote that opened it, so the other kind may stand inside. A raw
        // "<" fails at once, which keeps a forgotten quote from swallowing the tags that follow.
        const uint32_t quote = at(i);
        const int32_t valueStart = ++i;
        while (i < m_length && at(i) != quote) {
            if (at(i) == '<')
                return kUnterminatedAttributeValue;
            ++i;
        }
        if (i >= m_length)
            return kUnterminatedAttributeValue;
        String* value = decodeEntities(valueStart, i, false);
        tag.attrs.add(name);
        tag.attrs.add(value);
        // Recorded per attribute: if a later one fails, position() points just behind the last
        // attribute that was read whole.
        m_position = ++i;
    }
}

// ---- Entities

int32_t XMLParser::decodeReference(int32_t start, int32_t end)
{
    // The body comes without its "&" and ";". One character is too short for any name in the
    // table, and a lone "#" has no digits.
    const int32_t length = end - start;
    if (length < 2)
        return -1;
    if (at(start) == '#') {
        // Hex needs something after the "x", so "#x" is tried as decimal and fails on the letter.
        // "#x41" runs 4, then 4 * 16 + 1 = 65.
        const bool hex = length > 2 && at(start + 1) == 'x';
        const uint32_t base = hex ? 16 : 10;
        uint32_t value = 0;
        for (int32_t i = start + (hex ? 2 : 1); i < end; ++i) {
            const uint32_t c = at(i);
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            value = value * base + digit;
            // Tested after each digit, so value is at most 0xFFFF before the next multiplication
            // and cannot wrap however many digits follow. The limit also lets decodeEntities store
            // the result as one UTF-16 unit.
            if (value > 0xFFFF)
                return -1;
        }
        return static_cast<int32_t>(value);
    }
    if (length > 4)
        return -1;
    const Atom found = m_core->xmlEntities->get(m_core->internSubstring(m_source, start, end)->toAtom());
    return isIntegerAtom(found) ? integerAtomValue(found) : -1;
}

String* XMLParser::decodeEntities(int32_t start, int32_t end, bool intern)
{
    if (start >= end)
        return m_core->kEmptyString;
    int32_t amp = m_source->indexOfCharCode('&', start, end);
    if (amp < 0)
        return intern ? m_core->internSubstring(m_source, start, end) : m_source->substringByIndex(start, end);

    std::u16string out;
    // copied is the first source unit not yet in out. In "a&lt;b" the "&" at 1 first copies "a",
    // then "<" is added, copied moves to 5, and the final copy adds "b". The output is not scanned
    // again, so "&amp;lt;" gives "&lt;".
    int32_t copied = start;
    const auto copyUpTo = [&](int32_t limit) {
        for (; copied < limit; ++copied)
            out.push_back(static_cast<char16_t>(at(copied)));
    };
    while (amp >= 0) {
        const int32_t semicolon = m_source->indexOfCharCode(';', amp + 1, end);
        // With no semicolon ahead, no later "&" can start a reference either, so the rest is
        // copied as it is.
        if (semicolon < 0)
            break;
        const int32_t code = decodeReference(amp + 1, semicolon);
        // A reference that does not decode leaves copied where it is, so the next copy carries it
        // over unchanged, "&" and ";" included.
        if (code >= 0) {
            copyUpTo(amp);
            out.push_back(static_cast<char16_t>(code));
            copied = semicolon + 1;
        }
        amp = m_source->indexOfCharCode('&', semicolon + 1, end);
    }
    copyUpTo(end);
    const auto* units = reinterpret_cast<const uint16_t*>(out.data());
    const auto count = static_cast<int32_t>(out.size());
    return intern ? m_core->internUtf16(units, count) : m_core->newStringFromUtf16(units, count);
}

// ---- Start tags

namespace {

// keyOf and resolveTagPrefix share this test, so the scope table and the walk up the tree agree on
// which declarations are default ones.
bool isNonEmptyString(Atom atom)
{
    return isStringAtom(atom) && !atomIsNull(atom) && !static_cast<String*>(atomPointer(atom))->isEmpty();
}

}  // namespace

// ---- Prefix scopes

uintptr_t XMLPrefixScopes::keyOf(const Namespace* ns)
{
    // Declarations whose prefix is no non-empty String all answer the empty
    // prefix; interned prefixes compare by their Atoms.
    const Atom declared = ns->getPrefix();
    return isNonEmptyString(declared) ? declared : 0;
}

void XMLPrefixScopes::open(const E4XNode* element)
{
    // Noted even when the element declares nothing, so that each close undoes exactly one open.
    m_scopeStarts.push_back(m_bindings.size());
    // Pushed from the last declaration to the first: the first of a prefix
    // ends innermost, as the walk over the element's list finds it first.
    for (uint32_t i = element->numNamespaces(); i > 0; --i) {
        Namespace* ns = element->namespaceList()->list.get(i - 1);
        const uintptr_t key = keyOf(ns);
        // A new key starts at -1, which the binding takes over as hiding nothing. The slot is
        // redirected only after the push has saved its old index. If an outer element binds p as
        // binding 0 and an inner one as binding 1, binding 1 has hidden 0 and p maps to 1.
        auto [slot, added] = m_innermost.try_emplace(key, -1);
        m_bindings.push_back(Binding{key, ns, slot->second});
        slot->second = static_cast<int64_t>(m_bindings.size() - 1);
    }
}

void XMLPrefixScopes::close()
{
    if (m_scopeStarts.empty())
        return;
    const size_t start = m_scopeStarts.back();
    m_scopeStarts.pop_back();
    // Unwinds in the reverse order of open: in the example there, closing the inner element maps p
    // back to 0 and closing the outer one erases p. The pop comes last because binding refers into
    // the vector.
    while (m_bindings.size() > start) {
        const Binding& binding = m_bindings.back();
        if (binding.hidden < 0)
            m_innermost.erase(binding.key);
        else
            m_innermost[binding.key] = binding.hidden;
        m_bindings.pop_back();
    }
}

Namespace* XMLPrefixScopes::find(String* prefix) const
{
    // The key is the String's own atom, so a non-empty prefix must be interned to be found, as the
    // one from resolveTagPrefix is.
    const uintptr_t key = prefix->isEmpty() ? 0 : prefix->toAtom();
    const auto found = m_innermost.find(key);
    return found == m_innermost.end() ? nullptr : m_bindings[static_cast<size_t>(found->second)].ns;
}

// ---- Start tags

Namespace* XMLParser::resolveTagPrefix(E4XNode* element, AvmCore* core, Toplevel* toplevel, String*& name,
                                       bool isAttribute, const XMLPrefixScopes* scopes)
{
    // Only the first colon splits: "a:b:c" gives the prefix "a" and the local name "b:c".
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    if (colon == 0)
        toplevel->throwTypeErrorArgs2(kXMLBadQName, name, nullptr);
    String* prefix = core->kEmptyString;
    if (colon > 0) {
        prefix = core->internSubstring(name, 0, colon);
        name = core->internSubstring(name, colon + 1, name->length());
    }
    const bool unprefixed = prefix->isEmpty();
    // A default namespace does not apply to attributes, so an unprefixed one is not looked up at
    // all.
    if (isAttribute && unprefixed)
        return nullptr;

    const auto declaredAt = [&](const E4XNode* node) -> Namespace* {
        for (uint32_t i = 0; i < node->numNamespaces(); ++i) {
            Namespace* ns = node->namespaceList()->list.get(i);
            const Atom declared = ns->getPrefix();
            if (unprefixed ? !isNonEmptyString(declared) : declared == prefix->toAtom())
                return ns;
        }
        return nullptr;
    };
    // scopes covers only the ancestors, so the element's own declarations have to be searched
    // here.
    if (Namespace* own = declaredAt(element))
        return own;
    if (scopes) {
        if (Namespace* outer = scopes->find(prefix))
            return outer;
    } else {
        for (const E4XNode* node = element->getParent(); node; node = node->getParent()) {
            if (Namespace* outer = declaredAt(node))
                return outer;
        }
    }
    if (unprefixed)
        return nullptr;
    // The reserved prefix "xml" needs no declaration. It is tried last, so a declaration in scope
    // wins.
    if (prefix->equalsLatin1("xml"))
        return core->newNamespaceFromPrefixAndUri(core->kEmptyString->toAtom(), core->kXmlNamespaceUri->toAtom(),
                                                  Namespace::kPublic);
    toplevel->throwTypeErrorArgs2(kXMLUnboundPrefix, prefix, name);
}

void XMLParser::copyAttributesAndNamespaces(ElementE4XNode* element, AvmCore* core, Toplevel* toplevel,
                                            const XMLTag& tag, Namespace* publicNS, const XMLPrefixScopes* scopes)
{
    element->setAttributeList(nullptr);
    element->setNamespaceList(nullptr);
    if (tag.attrs.length() == 0)
        return;

    static constexpr int32_t kXmlnsLength = 5;
    const auto declaredPrefix = [core, toplevel](String* name) -> String* {
        // The prefix an "xmlns" or "xmlns:" name declares, or null for an
        // ordinary attribute.
        if (!name->matchesLatin1AtExact("xmlns", kXmlnsLength, 0))
            return nullptr;
        // "xmlns" declares the empty prefix, "xmlns:p" declares "p", and "xmlnsfoo" is an ordinary
        // attribute. The length is settled before the character behind "xmlns" is read.
        if (name->length() == kXmlnsLength)
            return core->kEmptyString;
        if (name->charCodeAt(kXmlnsLength) != ':')
            return nullptr;
        if (name->length() == kXmlnsLength + 1)
            toplevel->throwTypeErrorArgs2(kXMLBadQName, name, nullptr);
        return core->internSubstring(name, kXmlnsLength + 1, name->length());
    };

    uint32_t ordinary = 0;
    uint32_t index = 0;
    String* name;
    String* value;
    // The declarations must all be on the element before an attribute is resolved, because one may
    // follow its use, as in p:x="1" xmlns:p="u". Hence two passes; this one also counts the
    // ordinary attributes to size the list.
    while (tag.nextAttribute(index, name, value)) {
        String* prefix = declaredPrefix(name);
        Namespace* ns =
            prefix ? core->newNamespaceFromPrefixAndUri(prefix->toAtom(), value->toAtom(), Namespace::kPublic)
                   : nullptr;
        if (ns)
            element->addInScopeNamespace(core, ns, publicNS);
        else
            ++ordinary;
    }
    if (ordinary == 0)
        return;
    Krgc::GC* gc = core->gc;
    element->setAttributeList(new (gc) E4XNodeList(gc, ordinary));

    // Two attributes are the same when their local names and their
    // namespaces' URIs and kinds are (names and URIs are interned): a hash of
    // the three finds a repeat in constant time, however many attributes.
    struct AttributeKey {
        const String* name;
        const String* uri;
        int32_t kind;
        bool operator==(const AttributeKey&) const = default;
    };
    struct AttributeKeyHash {
        size_t operator()(const AttributeKey& k) const
        {
            const size_t h = std::hash<const void*>()(k.name) * 31 + std::hash<const void*>()(k.uri);
            return h * 31 + static_cast<size_t>(k.kind);
        }
    };
    std::unordered_set<AttributeKey, AttributeKeyHash> seen;
    seen.reserve(ordinary);

    index = 0;
    while (tag.nextAttribute(index, name, value)) {
        if (declaredPrefix(name))
            continue;
        E4XNode* attribute = AttributeE4XNode::create(gc, element, value);
        String* localName = name;
        Namespace* ns = resolveTagPrefix(element, core, toplevel, localName, true, scopes);
        attribute->setQName(core, localName, ns ? ns : publicNS);
        // Repeats are judged by the resolved name, not by the text: with p and q both bound to
        // "u", p:a and q:a are the same attribute, and the second throws before it is added.
        Multiname added;
        attribute->getQName(added, publicNS);
        const Namespace* addedNs = added.getNamespace();
        if (!seen.insert(AttributeKey{added.getName(), addedNs->getURI(), static_cast<int32_t>(addedNs->getKind())}).second)
            toplevel->throwTypeErrorArgs2(kXMLDuplicateAttribute, added.getName(), tag.value);
        element->addAttribute(attribute);
    }
}

}  // namespace tolvane
