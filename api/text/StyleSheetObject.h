// The native side of StyleSheet: the table of formats (one TextFormat per
// lower-case style name) that the compiled class keeps through _styles, the
// CSS text, font-family and colour readers of the compiled parseCSS and
// transform (the shared CSS reader in its script dialect), and the refresh
// of the fields that use the sheet.
//
// A field reaches its script sheet through a StyleSheetObjectImpl
// (StyleSheetObjectImpl.h).
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

class RichEdit;
class TextFormatRecord;

namespace tolvane {

class String;

class StyleSheetObject : public EventDispatcherObject {
public:
    StyleSheetObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    ~StyleSheetObject() override;

    // ---- Natives
    // The format table, null while none is stored.
    Atom get__styles();
    // ArgumentError 2005 ("0", "Object") unless value is a non-null object.
    void set__styles(Atom value);
    // Every field on the display whose engine uses this sheet imports its
    // HTML source again.
    void _update();
    // The rules of the CSS text as an object of style objects (selectors
    // lower-cased, declaration names rewritten, values as written); null
    // for null text and for a syntax error.
    Atom _parseCSSInternal(String* cssText);
    // The joined, mapped font names; null for null text or no name.
    String* _parseCSSFontFamily(String* fontFamily);
    // 0xRRGGBB of "#" and up to six hexadecimal digits followed by blanks
    // only; 0 for anything else.
    uint32_t _parseColor(String* color);

    // ---- For the engine
    // The format record of the style name (lower-cased here) while its
    // entry in the table is a TextFormat; null for none. A wrong entry, and
    // any error of the lookup, is reported as uncaught and answers null.
    virtual const TextFormatRecord* getStyleFormat(const char* name);

    // Whether a field's engine uses this sheet.
    bool isUsedBy(const RichEdit* field) const;

    Krgc::WriteBarrierRC<ScriptObject*> styles;

    aot::api::StyleSheetObjectSlots slots;
};

class StyleSheetClass final : public ClassClosure {
public:
    explicit StyleSheetClass(VTable* cvtable) : ClassClosure(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StyleSheetObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
