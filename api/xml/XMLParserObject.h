// The natives of the legacy XML document classes: the internal tokenizer
// class XMLParser, whose getNext hands out one token per call in a reused
// XMLTag record, and XMLNode's class object, which holds the text escape
// used when a tree is printed. The tokens come from the machine's XML
// tokenizer (the one E4X uses); XMLNode and XMLDocument themselves are
// compiled classes whose instances are plain objects with slots.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane {

class AvmCore;
class String;
class Toplevel;
class XMLParser;

// The text with &, <, >, " and ' replaced by their entity references; the
// same string when it holds none of them.
String* escapeXMLText(AvmCore* core, String* text);
// The same escape appended to a UTF-16 buffer.
void appendEscapedXMLText(std::vector<uint16_t>& out, String* text);

// One token as script receives it: the attributes as a plain Object (null
// without any).
struct XMLToken {
    uint32_t type = 0;
    String* value = nullptr;
    bool empty = false;
    ScriptObject* attrs = nullptr;
};

// The machine's tokenizer over one source, handing out script tokens.
class XMLTokens {
public:
    XMLTokens(AvmCore* core, Toplevel* toplevel);
    ~XMLTokens();
    XMLTokens(const XMLTokens&) = delete;
    XMLTokens& operator=(const XMLTokens&) = delete;

    // Starts again over source, cut at its first NUL unless the running code
    // keeps them; answers the text that is read, which the caller keeps
    // alive while tokens are read.
    String* start(String* source, bool ignoreWhite);
    // 0 with the next token, or the tokenizer's negative status (token
    // unchanged); -1 before any start.
    int32_t next(XMLToken& token);

private:
    AvmCore* m_core;
    Toplevel* m_toplevel;
    std::unique_ptr<XMLParser> m_parser;
};

class XMLTagObject final : public ScriptObject {
public:
    XMLTagObject(VTable* vtable, ScriptObject* delegate);
    ~XMLTagObject() override;

    uint32_t get_type() const { return m_type; }
    void set_type(uint32_t value) { m_type = value; }
    bool get_empty() const { return m_empty; }
    void set_empty(bool value) { m_empty = value; }
    String* get_value() const { return m_value.value(); }
    void set_value(String* value) { m_value = value; }
    Atom get_attrs() const { return m_attrs; }
    void set_attrs(Atom value);

private:
    uint32_t m_type = 0;
    bool m_empty = false;
    Krgc::WriteBarrierRC<String*> m_value;
    Atom m_attrs = kUndefinedAtom;
};

class XMLParserObject final : public ScriptObject {
public:
    XMLParserObject(VTable* vtable, ScriptObject* delegate);
    ~XMLParserObject() override;

    // A fresh tokenizer over source (cut at its first NUL unless the running
    // code keeps them), replacing any earlier one. TypeError 2007 for a null
    // source.
    void startParse(String* source, bool ignoreWhite);
    // Fills tag with the next token and answers 0, or answers the negative
    // status and leaves tag as it was. TypeError 2007 for a null tag; -1
    // before any startParse.
    int32_t getNext(XMLTagObject* tag);

private:
    std::unique_ptr<XMLTokens> m_tokens;
    // The text the tokenizer reads, kept alive here: the tokenizer lives
    // outside the collected heap.
    Krgc::WriteBarrierRC<String*> m_source;
};

class XMLTagClass final : public ClassClosure {
public:
    explicit XMLTagClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<XMLTagObject>(ivtable, prototype);
    }
};

class XMLParserClass final : public ClassClosure {
public:
    explicit XMLParserClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<XMLParserObject>(ivtable, prototype);
    }
};

// XMLNode's class object; its instances are plain objects whose ten slots the
// machine lays out behind them.
class XMLNodeClass final : public ClassClosure {
public:
    explicit XMLNodeClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    String* escapeXML(String* value);
};

}  // namespace tolvane
