/*
 * Writes an XML node tree as markup into a MarkupBuffer. toXMLString starts writeMarkup at indent
 * 0 with an empty namespace list; writeMarkup switches on the node kind and hands elements to
 * writeElement, which calls it again for the children. The ancestors list carries the namespaces
 * in scope: an element appends its new ones, and these become its xmlns attributes. A name's
 * prefix is resolved against that list before the name is written. defaultValueStringHint joins
 * bare text for simple content and falls back to markup for the rest.
 */
#include "vm/xml/XMLPrinter.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/MarkupBuffer.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLObject.h"

namespace tolvane {

namespace {

// Room of the list of in-scope namespaces of the printed top.
constexpr uint32_t kPrinterScopeRoom = 8;

bool isStringPrefix(Atom prefix)
{
    return isStringAtom(prefix) && !atomIsNull(prefix);
}

// Null means that no prefix is set, an empty string that the namespace is the default one.
// generateNamespacePrefix needs the difference; writePrefix treats both alike.
String* prefixString(Atom prefix)
{
    return isStringPrefix(prefix) ? static_cast<String*>(atomPointer(prefix)) : nullptr;
}

bool isXmlSpace(uint16_t c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// The characters [start, end) of a string with every unit that entityOf
// answers an entity for replaced by it (the core's escaping of element text
// and attribute values), the runs between entities copied whole.
template <const char* (*entityOf)(uint16_t), class Unit>
void writeEscapedUnits(MarkupBuffer& out, const String* text, const Unit* chars, int32_t start, int32_t end)
{
    // run is the start of the units not written yet. If entityOf answers only for unit 1 of three,
    // [0, 1) is written, then the entity, run becomes 2, and the last call writes [2, 3).
    int32_t run = start;
    for (int32_t i = start; i < end; ++i) {
        if (const char* entity = entityOf(chars[i])) {
            out.writeRange(text, run, i);
            out.writeAscii(entity);
            run = i + 1;
        }
    }
    out.writeRange(text, run, end);
}

template <const char* (*entityOf)(uint16_t)>
void writeEscaped(MarkupBuffer& out, const String* text, int32_t start, int32_t end)
{
    // The width is settled once here, so the loop can read the units straight from the string's
    // storage.
    if (text->is8Bit())
        writeEscapedUnits<entityOf>(out, text, text->chars8(), start, end);
    else
        writeEscapedUnits<entityOf>(out, text, text->chars16(), start, end);
}

// The prefix and a colon, unless the prefix is empty (or none).
void writePrefix(MarkupBuffer& out, Atom prefix)
{
    const String* text = prefixString(prefix);
    if (text && !text->isEmpty()) {
        out.writeString(text);
        out.writeChar(':');
    }
}

}  // namespace

void XMLPrinter::writeElementText(MarkupBuffer& out, String* text, bool trim)
{
    int32_t start = 0;
    int32_t end = text->length();
    // For text that is all whitespace the first loop brings end down to 0, the second does
    // nothing, and an empty range is left. Trimming comes before escaping, so it tests the text's
    // own characters.
    if (trim) {
        while (end > start && isXmlSpace(text->charCodeAt(end - 1)))
            --end;
        while (start < end && isXmlSpace(text->charCodeAt(start)))
            ++start;
    }
    writeEscaped<AvmCore::elementTextEntity>(out, text, start, end);
}

void XMLPrinter::writeAttributeValue(MarkupBuffer& out, const E4XNode* attribute)
{
    // An attribute without a value writes nothing, which leaves the quotes from writeElement
    // empty.
    if (const String* value = attribute->getValue())
        writeEscaped<AvmCore::attributeValueEntity>(out, value, 0, value->length());
}

XMLPrinter::XMLPrinter(AvmCore* core, Toplevel* toplevel, Namespace* publicNS)
    : m_core(core), m_toplevel(toplevel), m_publicNS(publicNS), m_settings(xmlClassOf(toplevel))
{
}

void XMLPrinter::checkRoom(const MarkupBuffer& out, int64_t count)
{
    // count is 64 bits wide, so the sum cannot wrap before the comparison: at length 2147483640,
    // ten more make 2147483650, above the limit of 2147483647, and the error comes before the
    // spaces are written.
    if (count > 0 && out.length() + count > INT32_MAX)
        m_toplevel->throwError(kXMLOutOfMemory);
}

void XMLPrinter::writeSpaces(MarkupBuffer& out, int64_t count)
{
    checkRoom(out, count);
    out.writeSpaces(count);
}

// Looks for a prefix that ancestors does not use, the empty one first, then aaa, aab and so on,
// and answers a new namespace with the URI of ns. The caller has to add it to the list, or the
// next call could choose the same prefix again.
Namespace* XMLPrinter::generateNamespacePrefix(Namespace* ns, const RCList<Namespace>& ancestors)
{
    AvmCore* core = m_core;
    bool defaultInUse = false;
    for (uint32_t i = 0; i < ancestors.length() && !defaultInUse; ++i) {
        const String* prefix = prefixString(ancestors.get(i)->getPrefix());
        defaultInUse = prefix && prefix->isEmpty();
    }
    const Atom uri = ns->getURI()->toAtom();
    if (!defaultInUse)
        return core->newNamespaceFromPrefixAndUri(core->kEmptyString->toAtom(), uri, Namespace::kPublic);

    uint16_t candidate[3] = {'a', 'a', 'a'};
    for (;;) {
        // Interned, so that comparing atoms in the loop below compares the text.
        String* prefix = core->internUtf16(candidate, 3);
        bool used = false;
        for (uint32_t i = 0; i < ancestors.length() && !used; ++i)
            used = ancestors.get(i)->getPrefix() == prefix->toAtom();
        if (!used)
            return core->newNamespaceFromPrefixAndUri(prefix->toAtom(), uri, Namespace::kPublic);
        // The next candidate, the last letter fastest; after zzz every
        // three-letter prefix is taken, and the namespace is written as the
        // default one.
        int position = 2;
        // Carries like an odometer: "aaz" turns its z into a and raises the middle letter, which
        // gives "aba".
        while (position >= 0 && candidate[position] == 'z')
            candidate[position--] = 'a';
        if (position < 0)
            return core->newNamespaceFromPrefixAndUri(core->kEmptyString->toAtom(), uri, Namespace::kPublic);
        ++candidate[position];
    }
}

// The match is by URI alone, so a node is written with the prefix of the first entry for its URI,
// whatever prefix its own namespace had. The order of ancestors therefore decides which prefix is
// used.
Namespace* XMLPrinter::resolveNamespace(const E4XNode* node, RCList<Namespace>& ancestors)
{
    Multiname qname;
    node->getQName(qname, m_publicNS);
    const Namespace* own = qname.getNamespace();
    String* uri = own ? own->getURI() : m_core->kEmptyString;
    Namespace* found = nullptr;
    for (uint32_t i = 0; i < ancestors.length() && !found; ++i) {
        if (ancestors.get(i)->getURI() == uri)
            found = ancestors.get(i);
    }
    if (!found)
        found = m_core->newNamespaceFromAtom(uri->toAtom(), Namespace::kPublic);
    // A namespace without a prefix gets one here and joins the list, so that writeElement declares
    // it and the children can use it.
    if (found->getPrefix() == kUndefinedAtom) {
        found = generateNamespacePrefix(found, ancestors);
        ancestors.add(found);
    }
    return found;
}

void XMLPrinter::writeMarkup(const E4XNode* node, MarkupBuffer& out, RCList<Namespace>& ancestors,
                             int64_t indentLevel, bool nested)
{
    // Printing recurses once per level of the tree, so the stack is checked before anything is
    // written.
    checkXmlStack(m_core, m_toplevel);
    // A negative prettyIndent turns off indenting and trimming even while prettyPrinting is on.
    const bool pretty = m_settings->get_prettyPrinting() && m_settings->get_prettyIndent() >= 0;
    if (pretty && indentLevel >= 1)
        writeSpaces(out, indentLevel);
    switch (node->kind()) {
    case E4XNodeBase::kText:
        writeElementText(out, node->getValue(), pretty);
        return;
    case E4XNodeBase::kCDATA:
        // CDATA, comments and processing instructions are written as they stand; only element text
        // and attribute values are escaped.
        out.writeAscii("<![CDATA[");
        out.writeString(node->getValue());
        out.writeAscii("]]>");
        return;
    case E4XNodeBase::kAttribute:
        // An attribute printed on its own gives just its value. Inside an element, writeElement
        // adds the name and the quotes.
        writeAttributeValue(out, node);
        return;
    case E4XNodeBase::kComment:
        out.writeAscii("<!--");
        out.writeString(node->getValue());
        out.writeAscii("-->");
        return;
    case E4XNodeBase::kProcessingInstruction:
        out.writeAscii("<?");
        if (String* target = node->localName()) {
            out.writeString(target);
            out.writeChar(' ');
        }
        out.writeString(node->getValue());
        out.writeAscii("?>");
        return;
    case E4XNodeBase::kElement:
        writeElement(node, out, ancestors, indentLevel, nested);
        return;
    }
}

void XMLPrinter::writeElement(const E4XNode* node, MarkupBuffer& out, RCList<Namespace>& ancestors,
                              int64_t indentLevel, bool nested)
{
    AvmCore* core = m_core;
    // Entries from start on belong to this element: its declarations and the prefixes generated
    // for its name and attributes. They are written as xmlns attributes and decide which outer
    // prefixes the children no longer see.
    const uint32_t start = ancestors.length();

    // The namespaces in scope that the printed ancestors have not declared.
    // Below the printed top, the ancestors' lists already hold everything in
    // scope at the parent, so only this element's own declarations can be
    // new.
    const auto addUndeclared = [&ancestors](Namespace* ns) {
        for (uint32_t j = 0; j < ancestors.length(); ++j) {
            const Namespace* seen = ancestors.get(j);
            // Both parts must agree: the same URI under another prefix is a declaration of its
            // own.
            if (seen->getURI() == ns->getURI() && seen->getPrefix() == ns->getPrefix())
                return;
        }
        ancestors.add(ns);
    };
    if (nested) {
        for (uint32_t i = 0; i < node->numNamespaces(); ++i)
            addUndeclared(node->namespaceList()->list.get(i));
    } else {
        // Nothing above the printed top is written, so what it inherits has to be declared on it:
        // a child printed alone also carries the prefix that its parent declares.
        TempNamespaceList inScope(core->gc, kPrinterScopeRoom);
        node->collectInScopeNamespaces(core, inScope.list);
        for (uint32_t i = 0; i < inScope.list.length(); ++i)
            addUndeclared(inScope.list.get(i));
    }
    // The element is resolved before its attributes, which gives it first claim on the empty
    // prefix when one has to be generated. The attribute loop is run for what it adds to
    // ancestors; the prefixes are fetched again while writing.
    const Namespace* elementNS = resolveNamespace(node, ancestors);
    for (uint32_t i = 0; i < node->numAttributes(); ++i)
        resolveNamespace(node->attributeAt(i), ancestors);

    out.writeChar('<');
    writePrefix(out, elementNS->getPrefix());
    out.writeString(node->localName());
    for (uint32_t i = 0; i < node->numAttributes(); ++i) {
        const E4XNode* attribute = node->attributeAt(i);
        out.writeChar(' ');
        writePrefix(out, resolveNamespace(attribute, ancestors)->getPrefix());
        out.writeString(attribute->localName());
        out.writeAscii("=\"");
        writeAttributeValue(out, attribute);
        out.writeChar('"');
    }
    for (uint32_t i = start; i < ancestors.length(); ++i) {
        const Namespace* ns = ancestors.get(i);
        if (ns->getURI()->isEmpty())
            continue;
        out.writeAscii(" xmlns");
        const String* prefix = prefixString(ns->getPrefix());
        if (prefix && !prefix->isEmpty()) {
            out.writeChar(':');
            out.writeString(prefix);
        }
        out.writeAscii("=\"");
        out.writeString(ns->getURI());
        out.writeChar('"');
    }

    const uint32_t count = node->numChildren();
    if (count == 0) {
        out.writeAscii("/>");
        return;
    }
    out.writeChar('>');

    // count is at least 1 here, so childAt(0) exists. A lone piece of character data stays on the
    // line of its tags, without breaks or indent that would become part of the text.
    const bool indentChildren = count > 1 || !(node->childAt(0)->kind() & E4XNode::kCharacterData);
    const bool prettyPrinting = m_settings->get_prettyPrinting();
    const int32_t prettyIndent = m_settings->get_prettyIndent();
    // A 64-bit sum: a large prettyIndent must not wrap.
    const int64_t childIndent = prettyPrinting && indentChildren ? indentLevel + prettyIndent : 0;
    // The same test for a negative prettyIndent as in writeMarkup, so breaks and indents go
    // together. With prettyIndent 2 the top's children stand at 2 and theirs at 4.
    const bool breakLines = prettyPrinting && indentChildren && prettyIndent >= 0;

    // The children see this element's declarations first, then the outer
    // ones that no own declaration hides by prefix.
    TempNamespaceList children(core->gc, ancestors.length());
    // Own entries go first because resolveNamespace takes the first match by URI.
    for (uint32_t i = start; i < ancestors.length(); ++i)
        children.list.add(ancestors.get(i));
    for (uint32_t i = 0; i < start; ++i) {
        Namespace* outer = ancestors.get(i);
        bool hidden = false;
        // If an outer p means "u1" and this element binds p to "u2", the outer entry must go: a
        // child in "u1" would otherwise be written with p and read back as "u2".
        for (uint32_t j = start; j < ancestors.length() && !hidden; ++j)
            hidden = ancestors.get(j)->getPrefix() == outer->getPrefix();
        if (!hidden)
            children.list.add(outer);
    }
    const uint32_t kept = children.list.length();
    for (uint32_t i = 0; i < count; ++i) {
        if (breakLines)
            out.writeChar('\n');
        writeMarkup(node->childAt(i), out, children.list, childIndent, true);
        // Cuts off what the child added, since its declarations end with its end tag. A sibling in
        // the same namespace has to declare it again.
        while (children.list.length() > kept)
            children.list.removeAt(children.list.length() - 1);
    }
    if (breakLines) {
        out.writeChar('\n');
        // The end tag lines up with the element's own start tag, not with the children.
        if (indentLevel >= 1)
            writeSpaces(out, indentLevel);
    }
    out.writeAscii("</");
    writePrefix(out, elementNS->getPrefix());
    out.writeString(node->localName());
    out.writeChar('>');
}

// ---- The XML object's conversions

String* XMLObject::toXMLString()
{
    AvmCore* core = this->core();
    MarkupBuffer out(core);
    XMLPrinter::AncestorList ancestors(core->gc);
    XMLPrinter(core, toplevel(), m_publicNS).writeMarkup(m_node, out, ancestors.list, 0);
    return out.toString();
}

String* XMLObject::defaultValueStringHint()
{
    AvmCore* core = this->core();
    const E4XNode* node = m_node;
    // Attributes and character data answer their raw value, unescaped, with the empty string in
    // place of null.
    if (node->kind() & (E4XNodeBase::kAttribute | E4XNode::kCharacterData)) {
        String* value = node->getValue();
        return value ? value : core->kEmptyString;
    }
    if (!node->hasSimpleContent())
        return toXMLString();
    String* text = core->kEmptyString;
    for (uint32_t i = 0; i < node->numChildren(); ++i) {
        const E4XNode* child = node->childAt(i);
        // Comments and processing instructions can hold a value too and would end up in the text
        // without this test: "x", a comment and "y" give "xy".
        if (child->kind() & E4XNode::kCommentOrPI)
            continue;
        if (String* value = child->getValue())
            text = String::concat(text, value);
    }
    return text;
}

}  // namespace tolvane
