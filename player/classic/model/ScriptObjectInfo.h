// ScriptObjectInfo: the rarely used parts of a classic object (native data,
// watch and accessor entries, handles, binding name ...). Every object starts
// on its player's shared default record and gets a record of its own on the
// first write that changes a field (ScriptObject::ownInfo).
//
// A scanned, zero-filled heap object that is not finalised: its owner frees
// what it holds outside the heap (ownedText).
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class ScriptObjectHandle;
class ScriptObjectStrongHandle;
class ScriptWatchHashTable;

struct ScriptObjectInfo : Krgc::GCObject {
    static constexpr int32_t kDefaultTypeTag = -1;

    // A record with the defaults on gc.
    static ScriptObjectInfo* create(Krgc::GC* gc);

    int32_t typeTag = kDefaultTypeTag;
    int32_t kindWord = 0;
    WriteBarrier<ScriptWatchHashTable*> watchTable;
    ScriptAtom boundName;
    WriteBarrier<ScriptObjectStrongHandle*> handle;
    WriteBarrier<ScriptObjectHandle*> weakHandle;
    // Owned zero-terminated text (Krgc::systemAlloc), freed when replaced and
    // with the object.
    char* ownedText = nullptr;
    ClassicNativeHandler nativeFunction = nullptr;
    NativeDestructor nativeDestructor = nullptr;
    uintptr_t nativeData = 0;
    void* sharedObjectLink = nullptr;
    // A heap block of a header word and one RCScriptAtom, or null.
    void* extraAtom = nullptr;
};
