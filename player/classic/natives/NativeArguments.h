// The argument reading shared by the classic native tables of this folder:
// an argument or undefined, whether one is given, the integer of a value,
// the object a call runs on, the slice clamp, and the most records an object
// can reach.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace classicnatives {

// Argument i of the call, undefined when absent.
inline ScriptAtom argument(const NativeCallInfo* call, int i) {
    return i >= 0 && static_cast<uint32_t>(i) < call->argc ? call->argv[i] : ScriptAtom::undefined();
}

// Whether argument i is given and not undefined.
inline bool hasArgument(const NativeCallInfo* call, int i) {
    return i >= 0 && static_cast<uint32_t>(i) < call->argc && !call->argv[i].isUndefined();
}

// The integer of a value: an integer as it is, a number through the 32-bit
// conversion, any other value converted to a number first.
inline int32_t integerOf(ClassicPlayer* player, ScriptAtom value) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
        return value.intValue();
    case ScriptAtom::kTypeNumber:
        return ClassicPlayer::doubleToInt32(value.numberValue());
    default:
        return ClassicPlayer::doubleToInt32(player->atomToNumber(value, false));
    }
}

// The number of a value: an integer or a double as it is, any other value
// converted by the classic rules (a text that is no number gives NaN).
inline double numberOf(ClassicPlayer* player, ScriptAtom value) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
        return value.intValue();
    case ScriptAtom::kTypeNumber:
        return value.numberValue();
    default:
        return player->atomToNumber(value, true);
    }
}

// The object the call runs on, or null when this is no object.
inline ScriptObject* thisObject(const NativeCallInfo* call) {
    return call->thisAtom.isObject() ? call->thisAtom.objectValue() : nullptr;
}

// The slice clamp of start and end against a length: a negative index
// counts from the end (at least 0), one past the end becomes the length, and
// an end below the start becomes the start.
inline void clampSlice(int64_t length, int64_t* start, int64_t* end) {
    if (*start < 0) {
        *start = length + *start > 0 ? length + *start : 0;
    } else if (*start >= length) {
        *start = length;
    }
    if (*end < 0) {
        *end = length + *end > 0 ? length + *end : 0;
    } else if (*end > length) {
        *end = length;
    }
    if (*end < *start) {
        *end = *start;
    }
}

// The most records an object whose record array has capacity slots can
// reach by doubling before its array would pass the collector's object
// size.
inline uint64_t reachableRecords(uint64_t capacity) {
    uint64_t reach = capacity < ScriptObject::kMinCapacity ? ScriptObject::kMinCapacity : capacity;
    while (!ScriptObject::capacityTooLarge(reach * 2)) {
        reach *= 2;
    }
    return reach;
}

// Whether text equals a lower-case ASCII word, ignoring the case of the
// text's ASCII letters.
inline bool equalsWordIgnoringCase(std::string_view text, const char* word) {
    if (text.size() != std::strlen(word)) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c) != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace classicnatives
