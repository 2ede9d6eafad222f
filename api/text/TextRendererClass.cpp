// TextRenderer's natives: the root movie's anti-alias override and maximum
// level, the display mode (always grey-scale), and the table setter that
// fills a movie's CSM table from an array of CSMSettings.
#include "api/text/TextRendererClass.h"

#include "api/text/CSMSettingsObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/CodeContext.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>

namespace tolvane {

namespace {

constexpr int32_t kOverrideOff = 0;
constexpr int32_t kOverrideOn = 1;
constexpr int32_t kOverrideDefault = pellior::Pellior::kNotSet;
// Above this version the running code's own movie takes the tables.
constexpr int32_t kLastRootTableVersion = 9;

// Whether a (non-null) string reads exactly as the name.
bool reads(String* value, const char* name)
{
    const StringUtf8Buffer text(value);
    const size_t length = std::strlen(name);
    return static_cast<size_t>(text.length()) == length && std::memcmp(text.c_str(), name, length) == 0;
}

CorePlayer* playerOf(ClassClosure* cls)
{
    return PlayerAvmCore::of(cls->core())->corePlayer();
}

}  // namespace

TextRendererClass::TextRendererClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    AvmCore* core = this->core();
    m_rowNames[0] = core->internConstantCString("fontSize");
    m_rowNames[1] = core->internConstantCString("insideCutoff");
    m_rowNames[2] = core->internConstantCString("outsideCutoff");
}

String* TextRendererClass::get_displayMode()
{
    return core()->internConstantCString("crt");
}

void TextRendererClass::set_displayMode(String* value)
{
    // Text stays grey-scale whatever is asked for.
    if (value)
        core()->internString(value);
}

String* TextRendererClass::get_antiAliasType()
{
    CorePlayer* player = playerOf(this);
    const int32_t code = player ? player->movieTextAntiAliasOverride(player->rootMovie()) : kOverrideDefault;
    return core()->internConstantCString(code == kOverrideOn ? "on" : code == kOverrideDefault ? "default" : "off");
}

void TextRendererClass::set_antiAliasType(String* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "antialiasType");
    CorePlayer* player = playerOf(this);
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    if (!root)
        return;
    root->setTextAntiAliasOverride(reads(value, "on")        ? kOverrideOn
                                   : reads(value, "default") ? kOverrideDefault
                                                             : kOverrideOff);
}

int32_t TextRendererClass::get_maxLevel()
{
    CorePlayer* player = playerOf(this);
    if (!player)
        return ScriptPlayer::kDefaultTextMaxLevel;
    pellior::getPelliorInstance(player);
    return player->movieTextMaxLevel(player->rootMovie());
}

void TextRendererClass::set_maxLevel(int32_t value)
{
    if (CorePlayer* player = playerOf(this))
        pellior::getPelliorInstance(player)->setMaxLevel(value, player->rootMovie());
}

void TextRendererClass::setAdvancedAntiAliasingTable(String* fontName, String* fontStyle, String* colorType,
                                                     ArrayObject* advancedAntiAliasingTable)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(fontName ? fontName->toAtom() : kNullObjectAtom, "fontName");
    const StringUtf8Buffer name(fontName);
    top->checkNullArgument(fontStyle ? fontStyle->toAtom() : kNullObjectAtom, "fontStyle");
    top->checkNullArgument(colorType ? colorType->toAtom() : kNullObjectAtom, "colorType");
    // A missing table is a null argument as well, not an empty one.
    top->checkNullArgument(advancedAntiAliasingTable ? advancedAntiAliasingTable->toAtom() : kNullObjectAtom,
                           "advancedAntiAliasingTable");
    const int32_t style = reads(fontStyle, "bold")         ? pellior::CSMTable::kBold
                          : reads(fontStyle, "italic")     ? pellior::CSMTable::kItalic
                          : reads(fontStyle, "boldItalic") ? pellior::CSMTable::kBoldItalic
                                                           : pellior::CSMTable::kPlain;
    const bool light = reads(colorType, "light");
    CorePlayer* player = playerOf(this);
    if (!player)
        return;
    ScriptPlayer* movie = nullptr;
    if (player->currentVersion() > kLastRootTableVersion) {
        CodeContext* context = core()->currentCodeContext();
        if (!context)
            return;
        movie = static_cast<PlayerCodeContext*>(context)->movie();
    } else {
        movie = player->rootMovie();
    }
    if (!movie)
        return;
    pelliorSetAdvancedAntiAliasingTable(this, movie, name.c_str(), style, light, advancedAntiAliasingTable);
    player->markTextRootsDirty();
}

namespace {

// The element as a CSMSettings row, or null for anything else.
CSMSettingsObject* rowOf(PlayerToplevel* top, Atom element)
{
    if (!top->isInstanceOfClassId(element, TextRendererClass::kCSMSettingsClassId))
        return nullptr;
    return dynamic_cast<CSMSettingsObject*>(atomToObject(element));
}

[[noreturn]] void throwNotARow(TextRendererClass* cls)
{
    AvmCore* core = cls->core();
    ErrorClass::throwError(cls->toplevel()->typeErrorClass(), TextRendererClass::kNotACSMSettings,
                           core->newStringFromUtf8CString("4"), core->newStringFromUtf8CString("CSMSettings"));
}

}  // namespace

void pelliorSetAdvancedAntiAliasingTable(TextRendererClass* classObject, ScriptPlayer* movie, const char* fontName,
                                         int32_t style, bool light, ArrayObject* array)
{
    PlayerToplevel* top = PlayerToplevel::of(classObject->toplevel());
    // Every element is checked before any table changes. The walk stops at
    // the first element of another class (a hole of a sparse array among
    // them), so a length is never trusted beyond the elements it has.
    const uint32_t length = array->getLength();
    for (uint32_t i = 0; i < length; ++i) {
        if (!rowOf(top, array->getUintProperty(i)))
            throwNotARow(classObject);
    }
    pellior::CSMTables* tables = movie->getCSMTables();
    if (!tables)
        return;
    pellior::CSMTable* table = tables->findOrAdd(fontName, style);
    table->clearRows();
    const uint32_t colorType = light ? pellior::kCSMLightText : pellior::kCSMDarkText;
    for (uint32_t i = 0; i < length; ++i) {
        // Read again: an element a getter changed since the check raises
        // the same error rather than being taken for a row.
        CSMSettingsObject* row = rowOf(top, array->getUintProperty(i));
        if (!row)
            throwNotARow(classObject);
        table->appendRow(pellior::csmFloat(row->slots.fontSize), colorType, pellior::csmFloat(row->slots.insideCutoff),
                         pellior::csmFloat(row->slots.outsideCutoff), 1.0f);
    }
}

}  // namespace tolvane
