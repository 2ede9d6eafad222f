// Font: embedded fonts filled from their font characters, the glyph test
// over a font's code table, the per-toplevel registry of fonts registered by
// class, and the enumeration of the fonts the running movie can use.
#include "api/display/FontObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/tables/HeapHashtable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane {

namespace {

constexpr uint8_t kFontStyleMask = SCharacter::kFontBoldFlag | SCharacter::kFontItalicFlag;
constexpr const char* kFontStyleNames[] = {"regular", "bold", "italic", "boldItalic"};

// The bytes of a length-prefixed name at the start of the record (empty
// when the record cannot hold it).
bool lengthPrefixedName(const uint8_t* record, int64_t recordLength, const uint8_t** name, int32_t* length)
{
    if (!record || recordLength < 1)
        return false;
    const int32_t n = record[0];
    if (int64_t{n} + 1 > recordLength)
        return false;
    *name = record + 1;
    *length = n;
    return true;
}

}  // namespace

// ---- FontObject

FontObject::FontObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    m_fontKey = nullptr;
    m_fontName = nullptr;
    m_fontType = nullptr;
    m_fontStyle = nullptr;
}

FontObject::~FontObject()
{
    m_fontKey = nullptr;
    m_fontName = nullptr;
    m_fontType = nullptr;
    m_fontStyle = nullptr;
}

String* FontObject::constant(const char* text)
{
    return PlayerAvmCore::of(core())->internConstantCString(text);
}

void FontObject::initFromCharacter(SCharacter* character)
{
    // Only a font character describes a font.
    if (!character || character->m_type != SCharacter::kFont)
        return;
    const SCharacter::FontData& font = character->u.font;
    const uint8_t* name = nullptr;
    int32_t nameLength = 0;
    bool named = false;
    if (character->m_tagCode == kDefineFont4) {
        // A DefineFont4 font needs its CFF data, and is named by its CFF name.
        if (!(font.flags & SCharacter::kFontCffHasDataFlag))
            return;
        const char* cffName = font.cffName ? font.cffName : "Builtin-Notdef";
        name = reinterpret_cast<const uint8_t*>(cffName);
        nameLength = static_cast<int32_t>(std::char_traits<char>::length(cffName));
        named = true;
    } else {
        // Other fonts need their layout; the name is in the font info (DefineFont)
        // or the font's own data.
        if (!(font.flags & SCharacter::kFontHasLayoutFlag))
            return;
        if (character->m_tagCode == kDefineFont)
            named = lengthPrefixedName(font.fontInfo, font.fontInfoLength, &name, &nameLength);
        else if (character->m_tagCode == kDefineFont2 || character->m_tagCode == kDefineFont3)
            named = font.data && font.dataLength > 2 &&
                    lengthPrefixedName(font.data + 2, int64_t{font.dataLength} - 2, &name, &nameLength);
    }
    // Strict UTF-8: a name that is not leaves the font nameless.
    if (named)
        m_fontName = core()->internUtf8(name, nameLength, false, true);
    // The style from the bold and italic flags.
    m_fontStyle = constant(kFontStyleNames[font.flags & kFontStyleMask]);
    // The key fonts are registered under: the name, a space, the style.
    if (String* fontName = m_fontName) {
        StringBuffer key(core());
        key.writeString(fontName);
        key.write(" ", 1);
        key.writeString(m_fontStyle.value());
        m_fontKey = core()->internUtf8(reinterpret_cast<const uint8_t*>(key.c_str()), key.length(), false, false);
    }
    // The type: embedded CFF for DefineFont4, embedded otherwise.
    m_fontType = constant(character->m_tagCode == kDefineFont4 ? "embeddedCFF" : "embedded");
}

void FontObject::setDeviceFont(String* name)
{
    m_fontName = name;
    m_fontStyle = constant("regular");
    m_fontType = constant("device");
    m_fontKey = nullptr;
}

SCharacter* FontObject::boundCharacter()
{
    return PlayerToplevel::of(toplevel())->findLibrarySymbolForClass(traits(), SCharacter::kFont);
}

String* FontObject::filled(Krgc::WriteBarrierRC<String*>& field)
{
    if (!field)
        initFromCharacter(boundCharacter());
    return field;
}

String* FontObject::get_fontName()
{
    return filled(m_fontName);
}

String* FontObject::get_fontStyle()
{
    return filled(m_fontStyle);
}

String* FontObject::get_fontType()
{
    return filled(m_fontType);
}

int32_t FontObject::codeTableOffset(SCharacter* character)
{
    if (!character || character->m_type != SCharacter::kFont)
        return -1;
    if (character->m_tagCode == kDefineFont4)
        return 0;
    if (character->u.font.glyphCount == 0)
        return -1;
    const int32_t offset = character->getCodeTableOffset();
    if (offset < 0 || offset > character->m_dataLength)
        return -1;
    return offset;
}

int32_t FontObject::glyphIndexForCode(SCharacter* character, int32_t codeTable, uint16_t code)
{
    if (character->m_tagCode == kDefineFont4) {
        const uint16_t glyph = character->glyphIndexForCode(code);
        return glyph == 0 || glyph == SCharacter::kNoGlyph ? -1 : glyph;
    }
    // One code per glyph in ascending order: 16-bit little-endian with wide
    // codes, else 8-bit.
    const bool wide = (character->u.font.flags & SCharacter::kFontWideCodesFlag) != 0;
    if (!wide && code > 0xFF)
        return -1;
    const int64_t width = wide ? 2 : 1;
    const auto* table = static_cast<const uint8_t*>(character->m_data) + codeTable;
    const int64_t available = (int64_t{character->m_dataLength} - codeTable) / width;
    int64_t low = 0;
    int64_t high = std::min<int64_t>(character->u.font.glyphCount, available) - 1;
    while (low <= high) {
        const int64_t middle = low + (high - low) / 2;
        const uint8_t* at = table + middle * width;
        const uint16_t entry = wide ? static_cast<uint16_t>(at[0] | at[1] << 8) : at[0];
        if (entry == code)
            return static_cast<int32_t>(middle);
        if (entry < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

bool FontObject::hasGlyphs(String* text)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // A null text raises the null-argument error.
    top->checkNullArgument(text ? text->toAtom() : kNullObjectAtom, "string");
    // The font's own character, else the one the running movie registered
    // under the font's key.
    SCharacter* character = boundCharacter();
    if (!character && m_fontKey && core()->currentCodeContext()) {
        ScriptPlayer* movie = top->getActiveScriptPlayer();
        StringBuffer key(core());
        key.writeString(m_fontKey.value());
        uintptr_t value = 0;
        String* type = m_fontType;
        const bool cff = type && type == constant("embeddedCFF");
        if (movie && (cff ? movie->m_fontNamesCff : movie->m_fontNames).lookup(key.c_str(), &value))
            character = reinterpret_cast<SCharacter*>(value);
    }
    // A font without a code table has no glyphs.
    const int32_t codeTable = codeTableOffset(character);
    if (codeTable < 0)
        return false;
    // Every character of the text needs a glyph.
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        if (glyphIndexForCode(character, codeTable, text->charCodeAt(i)) < 0)
            return false;
    }
    return true;
}

// ---- FontClass

FontClass::FontClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

ScriptObject* FontClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<FontObject>(ivtable, prototype);
}

FontObject* FontClass::newFont()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* cls = top->resolveClassById(kFontClassId);
    return cls ? dynamic_cast<FontObject*>(top->constructWithSignature(cls, "")) : nullptr;
}

void FontClass::registerFont(ClassClosure* font)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // A null class raises the null-argument error.
    top->checkNullArgument(font ? font->toAtom() : kNullObjectAtom, "font");
    // The font symbol of the class: through the class's toplevel, then through the running movie's.
    Traits* instanceTraits = font->ivtable()->traits;
    SCharacter* character = PlayerToplevel::of(font->toplevel())->findLibrarySymbolForClass(instanceTraits,
                                                                                            SCharacter::kFont);
    if (!character && core()->currentCodeContext()) {
        ScriptPlayer* movie = top->getActiveScriptPlayer();
        Toplevel* movieToplevel = movie ? movie->getToplevel() : nullptr;
        if (movieToplevel && movieToplevel != font->toplevel())
            character = PlayerToplevel::of(movieToplevel)->findLibrarySymbolForClass(instanceTraits, SCharacter::kFont);
    }
    if (!character)
        top->throwArgumentErrorArgs1(FontObject::kInvalidArgument,
                                     PlayerAvmCore::of(core())->internConstantCString("font"));
    // An instance of the class, described by the symbol.
    Atom argv[1] = {font->toAtom()};
    auto* made = dynamic_cast<FontObject*>(atomToObject(font->construct(0, argv)));
    if (!made)
        return;
    made->initFromCharacter(character);
    String* key = made->fontKey();
    if (!key)
        return;
    // One entry a key: the newer font replaces the older.
    String* type = made->get_fontType();
    const bool cff = type == PlayerAvmCore::of(core())->internConstantCString("embeddedCFF");
    HeapHashtable* table = top->ensureRegisteredFonts(cff);
    if (table->contains(key->toAtom()))
        table->remove(key->toAtom());
    table->put(key->toAtom(), made->toAtom(), toplevel());
}

FontObject* FontClass::registeredFont(String* key, bool cff)
{
    HeapHashtable* table = PlayerToplevel::of(toplevel())->registeredFonts(cff);
    if (!table || !key)
        return nullptr;
    const Atom value = table->get(key->toAtom());
    return isObjectAtom(value) ? dynamic_cast<FontObject*>(atomToObject(value)) : nullptr;
}

void FontClass::appendMovieFonts(ArrayObject* out, ScriptPlayer* first)
{
    // Each movie once, in the order the import tables give them; a work list
    // instead of recursion, so a long chain of imports costs no stack.
    std::vector<ScriptPlayer*> order;
    std::vector<ScriptPlayer*> pending;
    if (first)
        pending.push_back(first);
    while (!pending.empty()) {
        ScriptPlayer* movie = pending.front();
        pending.erase(pending.begin());
        if (std::find(order.begin(), order.end(), movie) != order.end())
            continue;
        order.push_back(movie);
        for (const VarHashTable* table : {&movie->m_fontNames, &movie->m_fontNamesCff}) {
            struct Visit {
                FontClass* self;
                ArrayObject* out;
                bool stop;
            } visit{this, out, false};
            table->forEachWhile(
                [](uintptr_t key, uintptr_t value, void* user) {
                    auto* v = static_cast<Visit*>(user);
                    FontObject* font = v->self->newFont();
                    if (!font)
                        return false;
                    font->initFromCharacter(reinterpret_cast<SCharacter*>(value));
                    // The entry's own name: the getter would fill a nameless
                    // entry from the character bound to Font's class, listing
                    // that font a second time.
                    if (!font->heldFontName())
                        return true;
                    const char* text = VarHashTable::keyText(key);
                    font->setFontKey(v->self->core()->internUtf8(reinterpret_cast<const uint8_t*>(text),
                                                                 static_cast<int32_t>(std::char_traits<char>::length(text)),
                                                                 false, false));
                    v->out->setUintProperty(v->out->getLength(), font->toAtom());
                    return true;
                },
                &visit);
        }
        std::vector<ScriptPlayer*> imported;
        movie->m_importedFrom.forEachWhile(
            [](uintptr_t, uintptr_t value, void* user) {
                if (auto* source = reinterpret_cast<ScriptPlayer*>(value))
                    static_cast<std::vector<ScriptPlayer*>*>(user)->push_back(source);
                return true;
            },
            &imported);
        pending.insert(pending.begin(), imported.begin(), imported.end());
    }
}

void FontClass::appendRegistered(ArrayObject* out, HeapHashtable* table)
{
    if (!table)
        return;
    for (int32_t i = table->nextNameIndex(0); i != 0; i = table->nextNameIndex(i)) {
        const Atom value = table->ht.valueAtEnumIndex(i);
        if (isObjectAtom(value))
            out->setUintProperty(out->getLength(), value);
    }
}

void FontClass::appendDeviceFonts(ArrayObject* out)
{
    // The platforms this system runs on list no font families to content.
    (void)out;
}

ArrayObject* FontClass::enumerateFonts(bool enumerateDeviceFonts)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // The running movie's fonts, then the registered ones (plain, then CFF),
    // then the device's when asked.
    ArrayObject* out = static_cast<ArrayClass*>(top->arrayClass.value())->newArray();
    appendMovieFonts(out, top->getActiveScriptPlayer());
    appendRegistered(out, top->registeredFonts(false));
    appendRegistered(out, top->registeredFonts(true));
    if (enumerateDeviceFonts)
        appendDeviceFonts(out);
    return out;
}

}  // namespace tolvane
