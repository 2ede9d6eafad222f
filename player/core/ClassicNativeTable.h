// The classic native table: every classic class id with the handler of its
// methods (one constant table of 68 rows; 2150 and 2151 share a handler).
// CorePlayer::newNativeFunction walks it to make a native function object of
// a class id and a method index.
//
// Rows whose handler belongs to a subsystem not built yet hold the idle
// handler, which stores nothing (as an unknown method index would). The
// rows of classes whose handlers need the filter records or the bitmap pixel
// operations (above the core player) hold a forwarding handler that calls
// what those classes install through ClassicNativeAnswers; while nothing is
// installed, they answer as the idle handler.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kClassicNativeTableLength = 68;

// The table in its fixed order.
std::span<const ClassicNativeEntry, kClassicNativeTableLength> classicNativeTable();

// Stores nothing: the rows whose handler is not built yet.
void idleClassicNative(NativeCallInfo* call);
// The handler of class 2107, a class whose calls all yield undefined.
void emptyClassicNative(NativeCallInfo* call);

// The handlers of the classes above the core player, installed when they are
// linked in (null until then).
struct ClassicNativeAnswers {
    // The handler of a class id, or null when the installer serves none.
    ClassicNativeHandler (*handlerFor)(uint32_t classId);

    static const ClassicNativeAnswers*& installed()
    {
        static const ClassicNativeAnswers* table = nullptr;
        return table;
    }
};

// The forwarding handler of a row above the core player.
template <uint32_t kClassId>
void forwardedClassicNative(NativeCallInfo* call)
{
    const ClassicNativeAnswers* answers = ClassicNativeAnswers::installed();
    const ClassicNativeHandler handler = answers && answers->handlerFor ? answers->handlerFor(kClassId) : nullptr;
    if (handler)
        handler(call);
}
