// The class object of XML: it keeps the E4X settings that parsing, copying
// and printing read at the time of each operation.
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <cstdint>

namespace tolvane {

class String;

class XMLClass final : public ClassClosure {
public:
    // Bits of the settings byte.
    enum Setting : uint8_t {
        kIgnoreComments = 0x01,
        kIgnoreProcessingInstructions = 0x02,
        kIgnoreWhitespace = 0x04,
        kPrettyPrinting = 0x08,
    };
    static constexpr uint8_t kDefaultSettings = 0x0F;
    static constexpr int32_t kDefaultPrettyIndent = 2;

    explicit XMLClass(VTable* cvtable) : ClassClosure(cvtable) {}
    ~XMLClass() override { clearAtomField(&length); }
    static ClassClosure* create(VTable* cvtable) { return createSized<XMLClass>(cvtable); }

    // The settings' accessors; a negative prettyIndent is stored as it is
    // (it switches off line breaks, indentation and trimming).
    bool get_ignoreComments() const { return m_settings & kIgnoreComments; }
    bool get_ignoreProcessingInstructions() const { return m_settings & kIgnoreProcessingInstructions; }
    bool get_ignoreWhitespace() const { return m_settings & kIgnoreWhitespace; }
    bool get_prettyPrinting() const { return m_settings & kPrettyPrinting; }
    int32_t get_prettyIndent() const { return m_prettyIndent; }
    void set_ignoreComments(bool on) { setSetting(kIgnoreComments, on); }
    void set_ignoreProcessingInstructions(bool on) { setSetting(kIgnoreProcessingInstructions, on); }
    void set_ignoreWhitespace(bool on) { setSetting(kIgnoreWhitespace, on); }
    void set_prettyPrinting(bool on) { setSetting(kPrettyPrinting, on); }
    void set_prettyIndent(int32_t indent) { m_prettyIndent = indent; }

    // E4X ToXML: an XML object of the value. Null and undefined raise
    // TypeErrors 1009 and 1010; an XMLList must hold exactly one item and
    // markup exactly one root (TypeError 1088).
    Atom toXML(Atom value);
    // XML(value): ToXML; XML(x) of an XML value is x itself.
    Atom call(int32_t argc, Atom* argv) override;
    // new XML(value): ToXML, copied deeply when the value was XML already.
    Atom construct(int32_t argc, Atom* argv) override;

private:
    void setSetting(Setting bit, bool on) { m_settings = on ? (m_settings | bit) : (m_settings & ~bit); }

    int32_t m_prettyIndent = kDefaultPrettyIndent;
    uint8_t m_settings = kDefaultSettings;

public:
    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) Atom length = 0;
};

// Whether text is empty or only spaces, tabs, line feeds and returns.
bool isXmlWhitespaceOnly(const String* text);

// The XML class object of a toplevel.
XMLClass* xmlClassOf(Toplevel* toplevel);

}  // namespace tolvane
