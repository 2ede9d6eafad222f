/*
 * Fills script-side tag objects from the core's XML tokenizer, and separately escapes text for
 * XML. startParse builds an XMLTokens over a source string and keeps both; each getNext then pulls
 * one token through XMLTokens::next and copies its fields into the caller's tag. Before the first
 * startParse, getNext reports the end of the document.
 */
#include "api/xml/XMLParserObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/xml/XMLParser.h"

namespace tolvane {

namespace {

// The entity reference of one of the five escaped characters, or null.
const char* xmlEscapeOf(uint16_t c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return nullptr;
    }
}

}  // namespace

void appendEscapedXMLText(std::vector<uint16_t>& out, String* text)
{
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t c = text->charCodeAt(i);
        if (const char* entity = xmlEscapeOf(c)) {
            // Entity characters are ASCII, so each byte becomes one UTF-16 unit. The text a&b, 3
            // units long, comes out as 7, since the entity for & takes 5.
            for (; *entity; ++entity)
                out.push_back(static_cast<uint8_t>(*entity));
        } else {
            out.push_back(c);
        }
    }
}

String* escapeXMLText(AvmCore* core, String* text)
{
    const int32_t length = text->length();
    int32_t i = 0;
    while (i < length && !xmlEscapeOf(text->charCodeAt(i)))
        ++i;
    // Text with nothing to escape, the empty string included, is answered as the same String
    // without a copy.
    if (i == length)
        return text;
    std::vector<uint16_t> out;
    // Only a first guess: 10 units reserve 15, but with three double quotes among them the result
    // needs 25, and the vector grows.
    out.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 2);
    appendEscapedXMLText(out, text);
    return core->newStringFromUtf16(out.data(), static_cast<int32_t>(out.size()));
}

// ---- XMLTag

XMLTagObject::XMLTagObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

XMLTagObject::~XMLTagObject()
{
    m_value = nullptr;
    clearAtomField(&m_attrs);
}

void XMLTagObject::set_attrs(Atom value)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &m_attrs, value);
}

// ---- Tokens

XMLTokens::XMLTokens(AvmCore* core, Toplevel* toplevel) : m_core(core), m_toplevel(toplevel) {}

XMLTokens::~XMLTokens() = default;

String* XMLTokens::start(String* source, bool ignoreWhite)
{
    // Cut at the first NUL here, as the tokenizer would, so that the string
    // it reads is the one the caller keeps alive.
    if (!m_core->hasCompatibilityFlag(XMLParser::kCompatXmlKeepsNul)) {
        // A NUL at index 3 keeps units 0 to 2; one at index 0 leaves the empty string.
        const int32_t nul = source->indexOfCharCode(0, 0, source->length());
        if (nul >= 0)
            source = nul == 0 ? m_core->kEmptyString : source->substringByIndex(0, nul);
    }
    m_parser = std::make_unique<XMLParser>(m_core, source);
    m_parser->setIgnoreWhitespace(ignoreWhite);
    return source;
}

int32_t XMLTokens::next(XMLToken& out)
{
    if (!m_parser)
        return XMLParser::kEndOfDocument;
    XMLTag token(m_core->gc);
    const int32_t status = m_parser->getNext(token);
    // Any status but kOk returns before out is written.
    if (status != XMLParser::kOk)
        return status;
    out.type = static_cast<uint32_t>(token.type);
    out.value = token.value;
    out.empty = token.empty;
    // Null stands for a tag without attributes, so the script object below is built only when
    // there is something to put in it.
    out.attrs = nullptr;
    if (token.attrs.length() == 0)
        return XMLParser::kOk;
    ClassClosure* objects = m_toplevel->objectClass;
    Atom argv[1] = {objects->toAtom()};
    ScriptObject* attrs = atomToObject(objects->construct(0, argv));
    uint32_t index = 0;
    String* name = nullptr;
    String* value = nullptr;
    // A later attribute of the same name overwrites an earlier one.
    while (token.nextAttribute(index, name, value))
        attrs->setAtomProperty(m_core->internString(name)->toAtom(), value->toAtom());
    out.attrs = attrs;
    return XMLParser::kOk;
}

// ---- XMLParser

XMLParserObject::XMLParserObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

XMLParserObject::~XMLParserObject()
{
    // The tokenizer goes before the string it reads is let go.
    m_tokens.reset();
    m_source = nullptr;
}

void XMLParserObject::startParse(String* source, bool ignoreWhite)
{
    if (!source)
        toplevel()->throwNullParameterError("source");
    auto tokens = std::make_unique<XMLTokens>(core(), toplevel());
    // Keep the string start answers, not the argument: after a cut at a NUL they differ, and the
    // parser reads the shorter one.
    m_source = tokens->start(source, ignoreWhite);
    m_tokens = std::move(tokens);
}

int32_t XMLParserObject::getNext(XMLTagObject* tag)
{
    if (!tag)
        toplevel()->throwNullParameterError("tag");
    if (!m_tokens)
        return XMLParser::kEndOfDocument;
    XMLToken token;
    const int32_t status = m_tokens->next(token);
    // At the end or on an error the caller's tag keeps the values it had from the previous call.
    if (status != XMLParser::kOk)
        return status;
    tag->set_type(token.type);
    tag->set_value(token.value);
    tag->set_empty(token.empty);
    tag->set_attrs(token.attrs ? token.attrs->toAtom() : kNullObjectAtom);
    return XMLParser::kOk;
}

// ---- XMLNode

String* XMLNodeClass::escapeXML(String* value)
{
    return value ? escapeXMLText(core(), value) : nullptr;
}

}  // namespace tolvane
