// TextFormat: the classic TextFormat object, native table 110. Its
// constructor, the accessors of its properties (getter 2k + 1, setter
// 2k + 2 for property k of the list of the content's version) and the text
// measurement "getTextExtent" (43). The object is of kind 18 and holds a
// TextFormatRecord as its native data.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ClassicPlayer;
class ScriptObject;
class TextFormatRecord;

class TextFormat {
public:
    static constexpr int32_t kTable = 110;
    static constexpr uintptr_t kConstructor = 0;
    static constexpr uintptr_t kGetTextExtent = 43;
    // Content of this version and later has "kerning" and "letterSpacing"
    // and rounds numbers to the nearest integer.
    static constexpr int kFirstVersion8 = 8;

    // Kind 18, the accessors of the current version's list, and
    // "getTextExtent" on the prototype when there is one.
    static void installPrototype(ScriptObject* object, ClassicPlayer* player);
    static void classicNatives(NativeCallInfo* call);
    // The record of a TextFormat object, else null.
    static TextFormatRecord* recordOf(ScriptAtom value);
    // A new object of class "TextFormat" holding record (the text field
    // natives report formats this way); null when none could be made.
    static ScriptObject* newObject(ClassicPlayer* player, TextFormatRecord* record);
};
