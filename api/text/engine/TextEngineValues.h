// What the text-engine natives share: the enumerations of their String
// properties (each value's code is its position in the table), the errors
// they raise, the player of an object's core, and the UTF-8 and UTF-16 forms
// of a script string.
#pragma once

#include "api/toplevel/PlayerToplevel.h"

#include <cstdint>
#include <string>

class CorePlayer;

namespace tolvane {

class ScriptObject;
class String;

namespace textengine {

using Enum = PlayerToplevel::EnumEntry;

// Class ids of the API block the text-engine natives construct by.
enum ClassId : int32_t {
    kIllegalOperationErrorClassId = 0,
    kRectangleClassId = 86,
    kContentElementVectorClassId = 196,
    kFontMetricsClassId = 205,
    kGraphicElementClassId = 318,
    kGroupElementClassId = 330,
    kTextElementClassId = 331,
    kSpriteClassId = 431,
};

enum ErrorId : int32_t {
    kInvalidArgument = 2004,
    kIndexOutOfBounds = 2006,
    kNullArgument = 2007,
    kNotAcceptedValue = 2008,
};

// The rotation codes of elements, formats and lines; "auto" (4) is a
// format's only.
extern const Enum kRotations[];
extern const Enum kElementRotations[];

PlayerToplevel* playerToplevelOf(ScriptObject* object);
CorePlayer* playerOf(ScriptObject* object);

// The code of a String argument in the table: TypeError 2007 naming the
// property for null, ArgumentError 2008 naming it for another value.
int32_t enumCode(ScriptObject* object, const Enum* table, const char* property, String* value);
// The interned name of a stored code.
String* enumName(ScriptObject* object, const Enum* table, const char* property, int32_t code);

[[noreturn]] void throwIllegalOperation(ScriptObject* object, int32_t id);
[[noreturn]] void throwPlainError(ScriptObject* object, int32_t id);
[[noreturn]] void throwArgumentError(ScriptObject* object, int32_t id);
[[noreturn]] void throwRangeError(ScriptObject* object, int32_t id);
// TypeError 2007 naming the parameter when value is null.
void checkNotNull(ScriptObject* object, const void* value, const char* name);

// x × 2048 + 0.5 truncated toward zero (lengths handed to the text
// services, 11 fractional bits), saturated to 32 bits; NaN gives 0.
int32_t fixedRound(double x);

std::string utf8Of(AvmCore* core, String* text);
std::u16string utf16Of(String* text);

}  // namespace textengine
}  // namespace tolvane
