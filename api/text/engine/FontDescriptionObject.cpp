/*
 * Stores which font a text-engine format asks for and answers whether such a font can be found.
 * The instance side fills a record that formats point at through state(), with every setter
 * refusing once the description is locked. The class side answers the two compatibility queries
 * from its arguments alone, sharing the weight and posture tables with the setters, and differs by
 * query in how a missing name is treated.
 */
#include "api/text/engine/FontDescriptionObject.h"

#include "api/text/engine/TextEngineFonts.h"
#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

using namespace textengine;

// The weight and posture codes double as flags: 1 is the styled form, which styleBits relies on
// when it packs them.
const Enum kWeights[] = {{"normal", 0}, {"bold", 1}, {nullptr, 0}};
const Enum kPostures[] = {{"normal", 0}, {"italic", 1}, {nullptr, 0}};
const Enum kLookups[] = {{"device", 0}, {"embeddedCFF", 1}, {nullptr, 0}};
// Here "normal" is 1, not 0 as in the weight and posture tables, and it is the default in the
// record.
const Enum kRenderingModes[] = {{"cff", 0}, {"normal", 1}, {nullptr, 0}};
const Enum kHintings[] = {{"none", 0}, {"horizontalStem", 1}, {nullptr, 0}};

}  // namespace

FontDescriptionObject::FontDescriptionObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    m_state.player = playerOf(this);
    // The name starts as a string object, and set_fontName refuses null, so the getter has a
    // string to return from the start.
    m_state.fontName = core()->kEmptyString;
}

void FontDescriptionObject::checkUnlocked()
{
    if (m_locked)
        throwIllegalOperation(this, kLockedError);
}

String* FontDescriptionObject::get_fontName()
{
    return m_state.fontName.value();
}

void FontDescriptionObject::set_fontName(String* value)
{
    checkUnlocked();
    checkNotNull(this, value, "fontName");
    m_state.fontName = value;
}

// The enumerated properties: the name of the stored code, and the setter
// through the property's table after the lock test.
#define FONT_DESCRIPTION_ENUM(property, table, field, type)                          \
    String* FontDescriptionObject::get_##property()                                  \
    {                                                                                \
        return enumName(this, table, #property, m_state.field);                      \
    }                                                                                \
    void FontDescriptionObject::set_##property(String* value)                        \
    {                                                                                \
        checkUnlocked();                                                             \
        m_state.field = static_cast<type>(enumCode(this, table, #property, value));  \
    }

// The first three fields are bytes, hence the cast; their tables hold only 0 and 1, so no code is
// cut short.
FONT_DESCRIPTION_ENUM(fontWeight, kWeights, bold, uint8_t)
FONT_DESCRIPTION_ENUM(fontPosture, kPostures, italic, uint8_t)
FONT_DESCRIPTION_ENUM(fontLookup, kLookups, embeddedCFF, uint8_t)
FONT_DESCRIPTION_ENUM(renderingMode, kRenderingModes, renderingMode, int32_t)
FONT_DESCRIPTION_ENUM(cffHinting, kHintings, cffHinting, int32_t)

#undef FONT_DESCRIPTION_ENUM

void FontDescriptionObject::set_locked(bool value)
{
    // Once locked, a description cannot be unlocked by script, because this test also guards the
    // write of false.
    checkUnlocked();
    m_locked = value;
}

FontDescriptionClass::FontDescriptionClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

namespace {

// The style bits (1 bold, 2 italic) of a weight and a posture: TypeError 2007
// for null, ArgumentError 2008 for values outside their tables.
uint8_t styleBits(ScriptObject* object, String* fontWeight, String* fontPosture)
{
    // Both null tests come before either lookup, so a null posture is reported ahead of an unknown
    // weight.
    checkNotNull(object, fontWeight, "fontWeight");
    checkNotNull(object, fontPosture, "fontPosture");
    const int32_t bold = enumCode(object, kWeights, "fontWeight", fontWeight);
    const int32_t italic = enumCode(object, kPostures, "fontPosture", fontPosture);
    // The shift binds tighter than the or: bold with italic gives 1 | 2 = 3, italic alone gives 2.
    return static_cast<uint8_t>(bold | italic << 1);
}

}  // namespace

bool FontDescriptionClass::isFontCompatible(String* fontName, String* fontWeight, String* fontPosture)
{
    if (!fontName || fontName->isEmpty())
        return false;
    // Runs before the search, so with a non-empty name an unknown weight or posture throws instead
    // of answering false.
    const uint8_t style = styleBits(this, fontWeight, fontPosture);
    const std::string name = utf8Of(core(), fontName);
    if (name.empty())
        return false;
    return findEmbeddedCffFont(PlayerToplevel::of(toplevel()), name.c_str(), style, false) != nullptr;
}

bool FontDescriptionClass::isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture)
{
    // Unlike isFontCompatible, a null name throws here, and it is reported before a null weight or
    // posture. An empty name is not turned away early but goes on to the device lookup.
    checkNotNull(this, fontName, "fontName");
    checkNotNull(this, fontWeight, "fontWeight");
    checkNotNull(this, fontPosture, "fontPosture");
    const uint8_t style = styleBits(this, fontWeight, fontPosture);
    // The request carries the style, which never changes the answer.
    return openDeviceFontByName(toplevel(), utf16Of(fontName), style) != nullptr;
}

}  // namespace tolvane
