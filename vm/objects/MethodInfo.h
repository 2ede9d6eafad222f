// The record of one ABC method as the ABC reader creates it: its pool, where
// its method description lies, its index, the ABC flag byte and how it runs
// (a native record, a function compiled ahead of time, or no implementation
// yet: a body may still be read for it).
//
// This holds the fields the reader sets. Entries, declarers, activations,
// signatures and display names are added by the object model's method code.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace tolvane {

class PoolObject;

class MethodInfo : public Krgc::GCObject {
public:
    // flags: the ABC flag byte in the low byte, then the object model's bits.
    enum Flags : uint32_t {
        kNeedArguments = 0x01,
        kNeedActivation = 0x02,
        kNeedRest = 0x04,
        kHasOptional = 0x08,
        kIgnoreRest = 0x10,
        kNative = 0x20,
        kSetDxns = 0x40,
        kHasParamNames = 0x80,
        kAbcFlagsMask = 0xFF,
        kGetter = 0x100,
        kSetter = 0x200,
        kBuiltin = 0x800,
        kAwaitingBody = 0x100000,
    };
    // extraFlags.
    enum ExtraFlags : uint8_t {
        kBoundToTraits = 1,
        kCompiledAhead = 2,
        kHasNativeInfo = 4,
    };
    // The invoker a compiled method is entered through: the general one, or
    // the one for methods whose declared return type is Number.
    enum class CompiledInvoker : uint8_t { kNone, kGeneral, kNumber };

    // A method of a pool, without implementation: it awaits a body.
    static MethodInfo* create(Krgc::GC* gc, PoolObject* pool, const uint8_t* infoPos, int32_t methodId,
                              uint8_t abcFlags);

    // Native information: the handler and adjustment of a native record and
    // its argument thunk. The method no longer awaits a body.
    void setNativeInfo(void (*handler)(), int32_t adjust, void* thunk);
    // A function compiled ahead of time: native information with the
    // function as handler, the compiled mark and the native flag.
    void setCompiled(void (*function)(), CompiledInvoker invoker);

    PoolObject* pool() const { return m_pool; }
    const uint8_t* infoPos() const { return m_infoPos; }
    int32_t methodId() const { return m_methodId; }
    uint32_t flags() const { return m_flags; }
    uint8_t abcFlags() const { return static_cast<uint8_t>(m_flags & kAbcFlagsMask); }
    uint8_t extraFlags() const { return m_extraFlags; }
    bool isNative() const { return m_flags & kNative; }
    bool awaitsBody() const { return m_flags & kAwaitingBody; }
    bool hasNativeInfo() const { return m_extraFlags & kHasNativeInfo; }
    bool isCompiledAhead() const { return m_extraFlags & kCompiledAhead; }
    void (*nativeHandler() const)() { return m_nativeHandler; }
    int32_t nativeAdjust() const { return m_nativeAdjust; }
    // The thunk of a native method (null otherwise).
    void* nativeThunk() const { return isNative() ? m_bodyPosOrThunk : nullptr; }
    CompiledInvoker compiledInvoker() const { return m_compiledInvoker; }

    void setFlag(Flags flag) { m_flags |= flag; }

private:
    MethodInfo(PoolObject* pool, const uint8_t* infoPos, int32_t methodId, uint8_t abcFlags);

    Krgc::WriteBarrier<PoolObject*> m_pool;
    const uint8_t* m_infoPos;
    int32_t m_methodId;
    // The thunk of a native method, else the start of its body.
    void* m_bodyPosOrThunk = nullptr;
    void (*m_nativeHandler)() = nullptr;
    int32_t m_nativeAdjust = 0;
    uint32_t m_flags;
    uint8_t m_extraFlags = 0;
    CompiledInvoker m_compiledInvoker = CompiledInvoker::kNone;
};

}  // namespace tolvane
