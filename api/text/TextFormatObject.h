// The native side of TextFormat: a bag of optional character and paragraph
// properties. The object holds one classic format record (TextFormatRecord)
// with a presence bit per property; the text field natives fill it from a
// field's runs and apply it back, so it is the only copy of the values.
//
// An unset property reads null; null or undefined given to a setter unsets
// it and leaves the stored value alone. display has no presence bit: a new
// format reads "block".
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

class TextFormatRecord;

namespace tolvane {

class ArrayObject;
class String;

class TextFormatObject : public ScriptObject {
public:
    static constexpr int32_t kTextFormatClassId = 116;

    TextFormatObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives: rounded ints (nearest, ties to even)
    Atom get_size();
    void set_size(Atom value);
    Atom get_leftMargin();
    void set_leftMargin(Atom value);
    Atom get_rightMargin();
    void set_rightMargin(Atom value);
    Atom get_indent();
    void set_indent(Atom value);
    Atom get_blockIndent();
    void set_blockIndent(Atom value);
    Atom get_leading();
    void set_leading(Atom value);
    // color: the VM's integer rule (fractions cut, values wrap).
    Atom get_color();
    void set_color(Atom value);
    // ---- Natives: Booleans
    Atom get_bold();
    void set_bold(Atom value);
    Atom get_italic();
    void set_italic(Atom value);
    Atom get_underline();
    void set_underline(Atom value);
    Atom get_bullet();
    void set_bullet(Atom value);
    Atom get_kerning();
    void set_kerning(Atom value);
    // ---- Natives: the rest
    Atom get_letterSpacing();
    void set_letterSpacing(Atom value);
    String* get_font();
    void set_font(String* value);
    String* get_url();
    void set_url(String* value);
    String* get_target();
    void set_target(String* value);
    // "left", "right", "center", "justify"; ArgumentError 2008 ("align") for
    // any other String (exact comparison).
    String* get_align();
    void set_align(String* value);
    // "block" 0, "inline" 1, "none" 2, anything else 3 (reads null);
    // TypeError 2007 ("display") for null.
    String* get_display();
    void set_display(String* value);
    ArrayObject* get_tabStops();
    void set_tabStops(ArrayObject* value);

    // ---- For the text field natives
    TextFormatRecord* record() const { return m_record; }
    // A new TextFormat of the toplevel, every property unset (null when the
    // class cannot be made).
    static TextFormatObject* create(Toplevel* toplevel);

private:

    bool isSet(uint32_t bit) const;
    String* stringOf(uint32_t bit, int which);
    void setString(uint32_t bit, String* value, int which);

    Krgc::WriteBarrier<TextFormatRecord*> m_record;
};

class TextFormatClass final : public ClassClosure {
public:
    explicit TextFormatClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextFormatObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
