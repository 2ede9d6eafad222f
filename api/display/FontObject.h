// The native side of Font: one embedded font of a movie (a font character of
// its dictionary), a font registered by class, or a device font. A font
// filled from a character knows its name, style and type and answers which
// characters it has glyphs for; the class lists the fonts the running
// movie can use and registers fonts by class in its toplevel's tables.
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

struct SCharacter;
class ScriptPlayer;

namespace tolvane {

class ArrayObject;
class HeapHashtable;
class String;

class FontObject : public ScriptObject {
public:
    static constexpr int32_t kInvalidArgument = 1508;
    // The SWF tags of font characters.
    static constexpr uint16_t kDefineFont = 10;
    static constexpr uint16_t kDefineFont2 = 48;
    static constexpr uint16_t kDefineFont3 = 75;
    static constexpr uint16_t kDefineFont4 = 91;

    FontObject(VTable* vtable, ScriptObject* delegate);
    ~FontObject() override;

    // ---- Natives
    String* get_fontName();
    String* get_fontStyle();
    String* get_fontType();
    // Whether every UTF-16 unit of the text has a glyph (TypeError 2007
    // "string" for null).
    bool hasGlyphs(String* text);

    // ---- Operations of the class
    // Fills the fields from a font character with a name (see the source).
    void initFromCharacter(SCharacter* character);
    // The offset of the code table in the glyph data; 0 for a DefineFont4
    // font; -1 when there is none.
    static int32_t codeTableOffset(SCharacter* character);
    // The glyph of the code, or -1 when the font has none.
    static int32_t glyphIndexForCode(SCharacter* character, int32_t codeTable, uint16_t code);
    String* fontKey() const { return m_fontKey; }
    // The name the object holds, without filling it from a bound character.
    String* heldFontName() const { return m_fontName; }
    void setFontKey(String* key) { m_fontKey = key; }
    // A device font of the name: style "regular", type "device", no key.
    void setDeviceFont(String* name);

private:
    // The font character bound to the object's class in a listed movie.
    SCharacter* boundCharacter();
    // The field, filled from the bound character when still empty.
    String* filled(Krgc::WriteBarrierRC<String*>& field);
    String* constant(const char* text);

    Krgc::WriteBarrierRC<String*> m_fontKey;
    Krgc::WriteBarrierRC<String*> m_fontName;
    Krgc::WriteBarrierRC<String*> m_fontType;
    Krgc::WriteBarrierRC<String*> m_fontStyle;
};

class FontClass final : public ClassClosure {
public:
    static constexpr int32_t kFontClassId = 45;

    explicit FontClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives
    // The running movie's fonts, then the registered ones (classic, then
    // CFF), then, when asked and allowed, the device fonts.
    ArrayObject* enumerateFonts(bool enumerateDeviceFonts);
    // Registers a new instance of the class filled from the font character a
    // movie binds to it (TypeError 2007 "font" for null, ArgumentError 1508
    // when no movie binds one).
    void registerFont(ClassClosure* font);

    // The registered font of the key (null when none).
    FontObject* registeredFont(String* key, bool cff);

private:
    // The fonts of the movie's classic and CFF tables, then those of the
    // movies it imports from (each movie once).
    void appendMovieFonts(ArrayObject* out, ScriptPlayer* movie);
    // The platform's font families (none on this system's platforms).
    void appendDeviceFonts(ArrayObject* out);
    void appendRegistered(ArrayObject* out, HeapHashtable* table);
    FontObject* newFont();
};

}  // namespace tolvane
