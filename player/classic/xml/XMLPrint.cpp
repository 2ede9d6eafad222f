// The text form of the classic XML tree: nodes, attributes, documents, and
// the escaping of the five special characters.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/classic/xml/XMLNode.h"
#include "player/classic/xml/XMLWalkStack.h"
#include "player/foundation/text/StringBuffer16.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"

namespace {

// The reference that replaces a special character, or null.
const char* escapeOf(uint16_t c) {
    switch (c) {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

void appendAscii(StringBuffer16& buffer, const char* text) {
    for (; *text; ++text) {
        buffer.appendUnit(static_cast<unsigned char>(*text));
    }
}

// Appends s escaped: what appending escapeXML (s) appends, without making
// the escaped string.
void appendEscaped(StringBuffer16& buffer, StringRep16* s) {
    const uint16_t* units = s ? s->chars() : nullptr;
    if (!units) {
        return;
    }
    const int32_t length = s->length();
    int32_t run = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char* replacement = escapeOf(units[i]);
        if (!replacement) {
            continue;
        }
        buffer.appendUnits(units + run, i - run);
        appendAscii(buffer, replacement);
        run = i + 1;
    }
    buffer.appendUnits(units + run, length - run);
}

// The start of an element ("<name attributes" and ">" or " />"), or the
// escaped value of any other node. True when the element's children follow.
bool printOpening(XMLNode* node, StringBuffer16& buffer, StringRep16** name) {
    *name = nullptr;
    if (node->nodeType != XMLNode::kElement) {
        StringRep16* value = nullptr;
        if (node->getValue(&value)) {
            appendEscaped(buffer, value);
        }
        return false;
    }
    StringRep16* n = nullptr;
    const bool named = node->getName(&n) && n;
    if (named) {
        buffer.appendUnit('<');
        buffer.appendString(n);
    }
    node->printAttributes(buffer);
    if (!node->hasChildNodes()) {
        if (named) {
            appendAscii(buffer, " />");
        }
        return false;
    }
    if (named) {
        buffer.appendUnit('>');
    }
    *name = named ? n : nullptr;
    return true;
}

}  // namespace

StringRep16* XMLNode::escapeXML(ClassicPlayer* player, StringRep16* s) {
    const uint16_t* units = s && player ? s->chars() : nullptr;
    if (!units) {
        return s;
    }
    const int32_t length = s->length();
    int32_t i = 0;
    while (i < length && !escapeOf(units[i])) {
        ++i;
    }
    if (i == length) {
        return s;
    }
    // A starting capacity only: a character may become six.
    StringBuffer16 buffer(length + length / 2);
    appendEscaped(buffer, s);
    return StringRep16::createFromUtf16N(player, buffer.items(), buffer.count(), player->currentVersion());
}

void XMLNode::printAttributes(StringBuffer16& buffer) {
    ScriptObject* attrs = attributes;
    ClassicPlayer* owner = player();
    if (!attrs || !owner) {
        return;
    }
    VariableIterator it(attrs, true);
    while (ScriptVariable* record = it.next()) {
        buffer.appendUnit(' ');
        buffer.appendString(record->nameString());
        appendAscii(buffer, "=\"");
        appendEscaped(buffer, owner->atomToStringRep16(record->m_value.atom()));
        buffer.appendUnit('"');
    }
}

void XMLNode::print(StringBuffer16& buffer) {
    StringRep16* name = nullptr;
    if (!printOpening(this, buffer, &name)) {
        return;
    }
    // Depth first with a heap stack: each entry is an element whose children
    // are being printed, with the name its end tag repeats.
    XMLWalkStack stack(Krgc::GC::GetGC(this));
    stack.push(this, name);
    while (!stack.empty()) {
        XMLWalkStack::Entry& entry = stack.top();
        XMLNode* node = entry.node;
        if (entry.nextChild < node->childCount) {
            XMLNode* child = node->childAt(static_cast<uint32_t>(entry.nextChild++));
            if (printOpening(child, buffer, &name)) {
                stack.push(child, name);
            }
            continue;
        }
        if (auto* endName = static_cast<StringRep16*>(entry.other)) {
            appendAscii(buffer, "</");
            buffer.appendString(endName);
            buffer.appendUnit('>');
        }
        stack.pop();
    }
}

void XMLDoc::print(StringBuffer16& buffer) {
    if (StringRep16* declaration = xmlDecl; declaration && !declaration->isEmpty()) {
        buffer.appendString(declaration);
    }
    if (StringRep16* docType = docTypeDecl; docType && !docType->isEmpty()) {
        buffer.appendString(docType);
    }
    XMLNode::print(buffer);
}
