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

void appendEscapedUnits(StringBuffer16& buffer, const uint16_t* units, int32_t length) {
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

// Appends s escaped: what appending escapeXML (s) appends, without making
// the escaped string.
void appendEscaped(StringBuffer16& buffer, StringRep16* s) {
    const uint16_t* units = s ? s->chars() : nullptr;
    if (units) {
        appendEscapedUnits(buffer, units, s->length());
    }
}

// A name or value still held as a window on the parsed source: its text and
// range. Printing copies such text straight from the source; what getName
// and getValue would cut out is the same characters.
bool plainWindow(const XMLNode* node, uint8_t kind, StringRep16** text, int32_t* start, int32_t* length) {
    StringRep16* source = node->text;
    if (node->textKind != kind || !source || node->textLength == 0 ||
        static_cast<int64_t>(node->textStart) + node->textLength > source->length()) {
        return false;
    }
    *text = source;
    *start = node->textStart;
    *length = node->textLength;
    return true;
}

// What an element's end tag repeats: a range of a string's units.
struct EndName {
    StringRep16* text = nullptr;
    int32_t start = 0;
    int32_t length = 0;
};

void appendRange(StringBuffer16& buffer, const EndName& name) {
    if (const uint16_t* units = name.text->chars()) {
        buffer.appendUnits(units + name.start, name.length);
    }
}

// The start of an element ("<name attributes" and ">" or " />"), or the
// escaped value of any other node. True when the element's children follow,
// with the name the end tag repeats (no text when the element has none).
bool printOpening(XMLNode* node, StringBuffer16& buffer, EndName* name) {
    *name = EndName{};
    if (node->nodeType != XMLNode::kElement) {
        EndName window;
        if (plainWindow(node, XMLNode::kTextIsValue, &window.text, &window.start, &window.length)) {
            if (const uint16_t* units = window.text->chars()) {
                appendEscapedUnits(buffer, units + window.start, window.length);
            }
            return false;
        }
        StringRep16* value = nullptr;
        if (node->getValue(&value)) {
            appendEscaped(buffer, value);
        }
        return false;
    }
    EndName n;
    if (!plainWindow(node, XMLNode::kTextIsName, &n.text, &n.start, &n.length)) {
        StringRep16* whole = nullptr;
        if (node->getName(&whole) && whole) {
            n = EndName{whole, 0, whole->length()};
        }
    }
    const bool named = n.text != nullptr;
    if (named) {
        buffer.appendUnit('<');
        appendRange(buffer, n);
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
    *name = n;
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
    EndName name;
    if (!printOpening(this, buffer, &name)) {
        return;
    }
    // Depth first with a heap stack: each entry is an element whose children
    // are being printed, with the name its end tag repeats.
    XMLWalkStack stack(Krgc::GC::GetGC(this));
    stack.push(this, name.text, name.start, name.length);
    while (!stack.empty()) {
        XMLWalkStack::Entry& entry = stack.top();
        XMLNode* node = entry.node;
        if (entry.nextChild < node->childCount) {
            XMLNode* child = node->childAt(static_cast<uint32_t>(entry.nextChild++));
            if (printOpening(child, buffer, &name)) {
                stack.push(child, name.text, name.start, name.length);
            }
            continue;
        }
        if (auto* text = static_cast<StringRep16*>(entry.other)) {
            appendAscii(buffer, "</");
            appendRange(buffer, EndName{text, entry.start, entry.length});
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
