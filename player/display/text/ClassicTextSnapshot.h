// The classic TextSnapshot object: a classic object (kind 26) holding a
// StaticTextSnapshot of a movie clip's static text. Its native table answers
// the constructor and the nine methods; every entry takes an exact argument
// count and does nothing with any other.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class StaticTextSnapshot;

namespace classictextsnapshot {

// The classic native table of TextSnapshot.
constexpr int32_t kNativeTable = 1067;
// The kind of a classic object that holds a snapshot.
constexpr uint8_t kKindTextSnapshot = 26;

// The entries of the table, by native index.
enum Entry : int32_t {
    kConstructor = 0,
    kCharCount = 1,
    kSetSelected = 2,
    kGetSelected = 3,
    kGetText = 4,
    kGetSelectedText = 5,
    kHitTestTextNearPos = 6,
    kFindText = 7,
    kSetSelectColor = 8,
    kGetTextRunInfo = 9,
};

// The native-data destructor of a TextSnapshot object: releases its
// snapshot (null data is ignored).
void releaseTextSnapshotData(ScriptObject* object, uintptr_t data);

// The table's handler (the entry is the call's native data).
void textSnapshotNative(NativeCallInfo* call);

// The snapshot a classic TextSnapshot object holds, or null for any other
// object.
StaticTextSnapshot* snapshotOf(const ScriptObject* object);

}  // namespace classictextsnapshot
