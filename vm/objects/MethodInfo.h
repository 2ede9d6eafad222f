// The record of one ABC method: where its description and body lie, which
// Traits or scope declares it, how it is entered, its activation, and its
// signature, built lazily from the ABC bytes and held only through a weak
// reference (the core's signature cache keeps the recent ones alive).
//
// The declarer word holds the declaring Traits, or a scope type chain with
// bit 0 set for a function closure; 1 means no declarer. The activation word
// is 0, the activation Traits, or (once the activation is prepared) a scope
// type chain with bit 0 set whose owner is the activation Traits.
#pragma once

#include "vm/core/MethodInfoBase.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class MethodEnv;
class MethodSignature;
class PoolObject;
class ScopeTypeChain;
class Toplevel;
class Traits;

class MethodInfo final : public MethodInfoBase, public Krgc::GCObject {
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
        // The receiver of an override is accepted only through the Object
        // rule; inherited by its overrides.
        kUnboxThis = 0x1000,
        kHasExceptions = 0x2000,
        kOverride = 0x4000,
        kInitializer = 0x8000,
        kVerified = 0x10000,
        kQueued = 0x20000,
        kFinal = 0x40000,
        kBound = 0x80000,
        kAwaitingBody = 0x100000,
        kResolved = 0x200000,
        kNeedsDxns = 0x400000,
        kInterpreted = 0x2000000,
        kUntypedParams = 0x20000000,
        kClosure = 0x40000000,
        kAllOptional = 0x80000000,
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

    // The entries of the execution manager (native convention, Atom
    // convention); they are installed through its method setup.
    using Entry = void (*)();
    // What a late-bound call of a compiled method needs of its signature, in
    // bytes the method owns: the counts and the builtin codes of the
    // receiver, the parameters and the return type. It is recorded (ready)
    // by the first late-bound call after the signature is resolved (from
    // Atoms or from a compiled caller's type-coded list), when the method
    // takes at most kMaxParams parameters whose conversion depends on their
    // code alone (untyped, Boolean, int, uint, Number, Object, String, null
    // and void) and its receiver is of such a type or of the declaring
    // class; the signature itself sits behind a weak reference, and reading
    // it on every call would cost more than the call.
    //
    // caller, when set, is the late-bound entry made for the shape: it is
    // called with exactly paramCount arguments by an environment that enters
    // the method through its current entry. It is chosen only while that
    // entry is one of the compiled-method invokers and the method asks for
    // no rest or arguments Array, and setEntries forgets it.
    using DirectCaller = uintptr_t (*)(MethodEnv* env, uintptr_t receiver, const uintptr_t* args);
    struct DirectCallShape {
        static constexpr int32_t kMaxParams = 8;
        DirectCaller caller = nullptr;
        bool ready = false;
        bool allowExtraArgs = false;
        uint8_t paramCount = 0;
        uint8_t requiredCount = 0;
        uint8_t receiverCode = 0;
        uint8_t returnCode = 0;
        uint8_t paramCodes[kMaxParams] = {};
    };
    using Invoker = uintptr_t (*)(MethodEnv* env, int32_t argc, uintptr_t* argv);

    static constexpr uintptr_t kNoDeclarer = 1;
    static constexpr uintptr_t kScopeTag = 1;

    // A method of a pool, without implementation: it awaits a body.
    static MethodInfo* create(Krgc::GC* gc, PoolObject* pool, const uint8_t* infoPos, int32_t methodId,
                              uint8_t abcFlags);
    // A method without ABC description (synthesised initialisers).
    static MethodInfo* createSynthetic(Krgc::GC* gc, PoolObject* pool, Traits* declarer, int32_t methodId,
                                       uint32_t flags);

    // Native information: the handler and adjustment of a native record and
    // its argument thunk. The method no longer awaits a body.
    void setNativeInfo(void (*handler)(), int32_t adjust, void* thunk);
    // A function compiled ahead of time: native information with the
    // function as handler, the compiled mark and the native flag.
    void setCompiled(void (*function)(), CompiledInvoker invoker);
    void setCompiledInvoker(CompiledInvoker invoker) { m_compiledInvoker = invoker; }

    // ---- Signatures
    MethodSignature* buildSignature(Toplevel* toplevel);
    MethodSignature* getSignature();
    void resolveSignature(Toplevel* toplevel);
    bool isResolved() const { return m_flags & kResolved; }

    // ---- Declarers
    bool bindToTraits(Traits* traits);
    void setDeclaringScope(Toplevel* toplevel, ScopeTypeChain* chain);
    // The declaring Traits (through the scope chain for closures), or null.
    Traits* declaringTraits() const;
    // The scope chain of a closure, or null.
    ScopeTypeChain* declaringScopeChain() const;
    uintptr_t declarerWord() const { return m_declarer; }
    uintptr_t activationWord() const { return m_activation; }
    // The activation Traits, whichever form the word holds.
    Traits* activationTraits() const;
    void setActivationTraits(Traits* traits);
    void setActivationScope(ScopeTypeChain* chain);

    // ---- Names
    String* methodName() const override;
    // Display name with the namespace-printing argument of the type printer.
    String* methodName(bool showNonPublic) const;
    String* formatName(Traits* declarer, bool showNonPublic) const;
    // The cached display name, null while none is cached.
    String* cachedDisplayName() const { return m_displayName; }
    PrintWriter& print(PrintWriter& out) const override;
    static PrintWriter& print(PrintWriter& out, const MethodInfo* method);

    // ---- The core's view
    bool isCompiledAhead() const override { return m_extraFlags & kCompiledAhead; }
    bool isNative() const override { return m_flags & kNative; }
    const ExceptionHandlerTable* exceptionHandlers() const override { return m_exceptionHandlers; }
    // Stored through the collector's barrier: the table is a collector
    // object the verifier builds.
    void setExceptionHandlers(const ExceptionHandlerTable* table);

    // ---- Fields
    PoolObject* pool() const { return m_pool; }
    const uint8_t* infoPos() const { return m_infoPos; }
    int32_t methodId() const { return m_methodId; }
    uint32_t flags() const { return m_flags; }
    uint8_t abcFlags() const { return static_cast<uint8_t>(m_flags & kAbcFlagsMask); }
    uint8_t extraFlags() const { return m_extraFlags; }
    bool awaitsBody() const { return m_flags & kAwaitingBody; }
    bool hasNativeInfo() const { return m_extraFlags & kHasNativeInfo; }
    bool isFinal() const { return m_flags & kFinal; }
    void (*nativeHandler() const)() { return m_nativeHandler; }
    int32_t nativeAdjust() const { return m_nativeAdjust; }
    // The thunk of a native method (null otherwise).
    void* nativeThunk() const { return isNative() ? m_bodyPosOrThunk : nullptr; }
    // The start of the body of a method without implementation, or null.
    const uint8_t* bodyPos() const { return isNative() ? nullptr : static_cast<const uint8_t*>(m_bodyPosOrThunk); }
    void setBodyPos(const uint8_t* pos) { m_bodyPosOrThunk = const_cast<uint8_t*>(pos); }
    CompiledInvoker compiledInvoker() const { return m_compiledInvoker; }
    const DirectCallShape& directCallShape() const { return m_directCallShape; }
    void setDirectCallShape(const DirectCallShape& shape) { m_directCallShape = shape; }
    Krgc::GCWeakRef* signatureRef() const { return m_signatureRef; }
    Entry entry() const { return m_entry; }
    Invoker invoker() const { return m_invoker; }
    void setEntries(Entry entry, Invoker invoker)
    {
        m_entry = entry;
        m_invoker = invoker;
        m_directCallShape.caller = nullptr;
    }

    // Names local register reg in the debugger's record of this method:
    // nothing without a record, outside the locals, or once the register has
    // a name other than "undefined".
    void setRegisterName(int32_t reg, String* name);

    void setFlag(Flags flag) { m_flags |= flag; }
    void clearFlag(Flags flag) { m_flags &= ~uint32_t{flag}; }

private:
    MethodInfo(PoolObject* pool, const uint8_t* infoPos, int32_t methodId, uint32_t flags);

    Entry m_entry = nullptr;
    Invoker m_invoker = nullptr;
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_signatureRef;
    uintptr_t m_declarer = kNoDeclarer;
    uintptr_t m_activation = 0;
    Krgc::WriteBarrier<PoolObject*> m_pool;
    const uint8_t* m_infoPos;
    int32_t m_methodId;
    // The thunk of a native method, else the start of its body.
    void* m_bodyPosOrThunk = nullptr;
    void (*m_nativeHandler)() = nullptr;
    int32_t m_nativeAdjust = 0;
    mutable Krgc::WriteBarrierRC<String*> m_displayName;
    uint32_t m_flags;
    uint8_t m_extraFlags = 0;
    CompiledInvoker m_compiledInvoker = CompiledInvoker::kNone;
    DirectCallShape m_directCallShape;
    const ExceptionHandlerTable* m_exceptionHandlers = nullptr;
};

}  // namespace tolvane
