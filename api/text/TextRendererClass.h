// The class object of TextRenderer: static natives only, through which a
// script sets the player-wide options of the distance-field text renderer
// (the anti-alias override and the maximum level of the root movie, the
// display mode) and a movie's CSM tables. Included by the compiled class
// library, whose generated creator builds it.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class ScriptPlayer;

namespace tolvane {

class ArrayObject;
class String;

class TextRendererClass final : public ClassClosure {
public:
    // The API block's class id of CSMSettings, the class of a table's rows.
    static constexpr int32_t kCSMSettingsClassId = 20;
    // The error a table element of another class raises (with "4" and
    // "CSMSettings"), and the null-argument error.
    static constexpr int32_t kNotACSMSettings = 2005;
    static constexpr int32_t kNullArgument = 2007;

    // Keeps the names of a row's properties as string values.
    explicit TextRendererClass(VTable* cvtable);

    // ---- Natives
    String* get_displayMode();
    void set_displayMode(String* value);
    String* get_antiAliasType();
    void set_antiAliasType(String* value);
    int32_t get_maxLevel();
    void set_maxLevel(int32_t value);
    void setAdvancedAntiAliasingTable(String* fontName, String* fontStyle, String* colorType,
                                      ArrayObject* advancedAntiAliasingTable);

private:
    // The names of a row's properties ("fontSize", "insideCutoff",
    // "outsideCutoff"); the table setter reads the rows by their slots.
    Krgc::WriteBarrierRC<String*> m_rowNames[3];
};

// The table setter: every element of the array must be a CSMSettings
// (TypeError 2005 with "4" and "CSMSettings" otherwise, before any table
// changes); then the movie's table of the name and style is made or
// emptied and takes one row per element, in order, for the colour type,
// with the element's size and cut-offs as given.
void pelliorSetAdvancedAntiAliasingTable(TextRendererClass* classObject, ScriptPlayer* movie, const char* fontName,
                                         int32_t style, bool light, ArrayObject* array);

}  // namespace tolvane
