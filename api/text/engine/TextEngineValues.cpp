/*
 * Holds the conversions and error helpers the text-engine natives call with their own object,
 * whose toplevel and core supply the enumeration lookups, error classes and interning. The numeric
 * and string helpers give a defined result for awkward input too: NaN, values beyond 32 bits and
 * null strings.
 */
#include "api/text/engine/TextEngineValues.h"

#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <algorithm>
#include <cmath>

namespace tolvane::textengine {

// The lookups receive no length, so the entry with the null name has to stay last.
const Enum kRotations[] = {{"rotate0", 0}, {"rotate270", 1}, {"rotate180", 2}, {"rotate90", 3},
                           {"auto", 4},    {nullptr, 0}};
const Enum kElementRotations[] = {{"rotate0", 0}, {"rotate270", 1}, {"rotate180", 2}, {"rotate90", 3}, {nullptr, 0}};

PlayerToplevel* playerToplevelOf(ScriptObject* object)
{
    return PlayerToplevel::of(object->toplevel());
}

CorePlayer* playerOf(ScriptObject* object)
{
    PlayerAvmCore* core = playerToplevelOf(object)->playerCore();
    // Null when the toplevel has no player core, so callers have to check.
    return core ? core->corePlayer() : nullptr;
}

int32_t enumCode(ScriptObject* object, const Enum* table, const char* property, String* value)
{
    return playerToplevelOf(object)->lookupEnumArgument(table, property, value);
}

String* enumName(ScriptObject* object, const Enum* table, const char* property, int32_t code)
{
    String* name = playerToplevelOf(object)->enumArgumentName(table, property, code);
    return object->core()->internString(name);
}

void throwIllegalOperation(ScriptObject* object, int32_t id)
{
    ErrorClass::throwError(playerToplevelOf(object)->resolveClassById(kIllegalOperationErrorClassId), id);
}

void throwPlainError(ScriptObject* object, int32_t id)
{
    ErrorClass::throwError(object->toplevel()->errorClass(), id);
}

void throwArgumentError(ScriptObject* object, int32_t id)
{
    ErrorClass::throwError(object->toplevel()->argumentErrorClass(), id);
}

void throwRangeError(ScriptObject* object, int32_t id)
{
    ErrorClass::throwError(object->toplevel()->rangeErrorClass(), id);
}

void checkNotNull(ScriptObject* object, const void* value, const char* name)
{
    if (!value)
        object->toplevel()->throwTypeErrorWithName(kNullArgument, name);
}

int32_t fixedRound(double x)
{
    // 1.5 becomes 3072.5 and then 3072, while -1.5 becomes -3071.5 and then -3071, since the cast
    // drops the fraction toward zero.
    const double v = x * 2048.0 + 0.5;
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it;
    // the two limits keep the cast in range for everything else.
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

std::string utf8Of(AvmCore* core, String* text)
{
    if (!text)
        return {};
    // Narrow ASCII text (font names, locales) is its own UTF-8.
    if (text->is8Bit()) {
        const auto* chars = reinterpret_cast<const char*>(text->chars8());
        const auto length = static_cast<size_t>(text->length());
        // An 8-bit string can also hold 0x80 to 0xFF, which take two bytes in UTF-8: one holding
        // 0xE9 fails this test and goes through the buffer.
        if (std::all_of(chars, chars + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return std::string(chars, length);
    }
    StringBuffer buffer(core);
    buffer.writeString(text);
    // Passing the length keeps zero characters inside the text from cutting it short.
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

std::u16string utf16Of(String* text)
{
    std::u16string out;
    if (!text)
        return out;
    const int32_t length = text->length();
    out.resize(static_cast<size_t>(length));
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8();
        // Each 8-bit character is its own UTF-16 unit, so 0xE9 becomes 0x00E9; the 16-bit branch
        // copies units as they are, surrogate pairs included.
        for (int32_t i = 0; i < length; ++i)
            out[static_cast<size_t>(i)] = chars[i];
    } else {
        const uint16_t* chars = text->chars16();
        for (int32_t i = 0; i < length; ++i)
            out[static_cast<size_t>(i)] = static_cast<char16_t>(chars[i]);
    }
    return out;
}

}  // namespace tolvane::textengine
