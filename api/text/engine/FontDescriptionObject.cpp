#include "api/text/engine/FontDescriptionObject.h"

#include "api/text/engine/TextEngineFonts.h"
#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

using namespace textengine;

const Enum kWeights[] = {{"normal", 0}, {"bold", 1}, {nullptr, 0}};
const Enum kPostures[] = {{"normal", 0}, {"italic", 1}, {nullptr, 0}};
const Enum kLookups[] = {{"device", 0}, {"embeddedCFF", 1}, {nullptr, 0}};
const Enum kRenderingModes[] = {{"cff", 0}, {"normal", 1}, {nullptr, 0}};
const Enum kHintings[] = {{"none", 0}, {"horizontalStem", 1}, {nullptr, 0}};

}  // namespace

FontDescriptionObject::FontDescriptionObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    m_state.player = playerOf(this);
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

String* FontDescriptionObject::get_fontWeight()
{
    return enumName(this, kWeights, "fontWeight", m_state.bold);
}

void FontDescriptionObject::set_fontWeight(String* value)
{
    checkUnlocked();
    m_state.bold = static_cast<uint8_t>(enumCode(this, kWeights, "fontWeight", value));
}

String* FontDescriptionObject::get_fontPosture()
{
    return enumName(this, kPostures, "fontPosture", m_state.italic);
}

void FontDescriptionObject::set_fontPosture(String* value)
{
    checkUnlocked();
    m_state.italic = static_cast<uint8_t>(enumCode(this, kPostures, "fontPosture", value));
}

String* FontDescriptionObject::get_fontLookup()
{
    return enumName(this, kLookups, "fontLookup", m_state.embeddedCFF);
}

void FontDescriptionObject::set_fontLookup(String* value)
{
    checkUnlocked();
    m_state.embeddedCFF = static_cast<uint8_t>(enumCode(this, kLookups, "fontLookup", value));
}

String* FontDescriptionObject::get_renderingMode()
{
    return enumName(this, kRenderingModes, "renderingMode", m_state.renderingMode);
}

void FontDescriptionObject::set_renderingMode(String* value)
{
    checkUnlocked();
    m_state.renderingMode = enumCode(this, kRenderingModes, "renderingMode", value);
}

String* FontDescriptionObject::get_cffHinting()
{
    return enumName(this, kHintings, "cffHinting", m_state.cffHinting);
}

void FontDescriptionObject::set_cffHinting(String* value)
{
    checkUnlocked();
    m_state.cffHinting = enumCode(this, kHintings, "cffHinting", value);
}

void FontDescriptionObject::set_locked(bool value)
{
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
    checkNotNull(object, fontWeight, "fontWeight");
    checkNotNull(object, fontPosture, "fontPosture");
    const int32_t bold = enumCode(object, kWeights, "fontWeight", fontWeight);
    const int32_t italic = enumCode(object, kPostures, "fontPosture", fontPosture);
    return static_cast<uint8_t>(bold | italic << 1);
}

}  // namespace

bool FontDescriptionClass::isFontCompatible(String* fontName, String* fontWeight, String* fontPosture)
{
    if (!fontName || fontName->isEmpty())
        return false;
    const uint8_t style = styleBits(this, fontWeight, fontPosture);
    const std::string name = utf8Of(core(), fontName);
    if (name.empty())
        return false;
    return findEmbeddedCffFont(PlayerToplevel::of(toplevel()), name.c_str(), style, false) != nullptr;
}

bool FontDescriptionClass::isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture)
{
    checkNotNull(this, fontName, "fontName");
    checkNotNull(this, fontWeight, "fontWeight");
    checkNotNull(this, fontPosture, "fontPosture");
    const uint8_t style = styleBits(this, fontWeight, fontPosture);
    // The request carries the style, which never changes the answer.
    return openDeviceFontByName(toplevel(), utf16Of(fontName), style) != nullptr;
}

}  // namespace tolvane
