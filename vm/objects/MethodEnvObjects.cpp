// The objects a method environment makes for its running method: activation
// objects, the closure cache, object literals and catch scopes; the argument
// count error and the invocation count.
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Sampler.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosureCache.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/HeapHashtable.h"

namespace tolvane {

using Krgc::GC;

// The activation word's record form: both values, once both exist.
struct MethodEnv::ActivationAndClosures : Krgc::GCObject {
    // Both fields are filled before the record's address goes into the environment's word, so
    // whoever finds kBothTag can use either one without a null test.
    Krgc::WriteBarrier<VTable*> activation;
    Krgc::WriteBarrier<MethodClosureCache*> closures;
};

// atomv[0] is the receiver and the arguments follow it, so the array is filled from atomv + 1:
// with argc 2 it holds atomv[1] and atomv[2].
ArrayObject* MethodEnv::createArguments(const Atom* atomv, int32_t argc)
{
    ArrayObject* arguments = ArrayClass::of(toplevel())->newArrayFromValues(atomv + 1, static_cast<uint32_t>(argc));
    AvmCore* core = method()->pool()->core();
    // With no maker installed the array simply gets no callee. When there is one, the property is
    // made non-enumerable so that a for-in over the arguments does not list it.
    if (AvmCore::ArgumentsCalleeMaker maker = core->argumentsCalleeMaker) {
        const Atom name = core->kcallee->toAtom();
        arguments->setAtomProperty(name, maker(this, atomv[0]));
        arguments->setAtomPropertyIsEnumerable(name, false);
    }
    return arguments;
}

// Lists the captured scopes innermost first, the reverse of the chain's own order: with size 3,
// element 0 is getScope(2) and element 2 is getScope(0). An empty chain gives null, not an empty
// array.
ArrayObject* MethodEnv::lexicalScopes() const
{
    const uint32_t size = m_scope->getSize();
    if (size == 0)
        return nullptr;
    ArrayObject* scopes = ArrayClass::of(toplevel())->newArray(size);
    for (uint32_t i = 0; i < size; ++i)
        scopes->setUintProperty(i, m_scope->getScope(size - 1 - i));
    return scopes;
}

void MethodEnv::throwArgumentCountError(int32_t argc)
{
    MethodInfo* m = method();
    Toplevel* tl = toplevel();
    // Resolution comes before the count is read because it can turn every parameter of an untyped
    // closure optional, which changes the required count that the message reports.
    if (!m->isResolved())
        m->resolveSignature(tl);
    const MethodSignature* signature = m->getSignature();
    AvmCore* core = m->pool()->core();
    core->throwFormattedError(tl->argumentErrorClass(), kWrongArgumentCountError, m->methodName(),
                              core->internIntString(signature->requiredParamCount()), core->internIntString(argc));
}

uint64_t MethodEnv::invocationCount() const
{
    const int32_t id = m_method->methodId();
    const uint64_t* counts = abcEnv()->invocationCounts();
    // Methods with a negative id have no slot in the counter table, and the table itself may be
    // absent; both cases read as zero calls.
    if (id < 0 || !counts)
        return 0;
    return counts[id];
}

namespace {

// The profiler hears of method entries and exits while it is enabled and no
// sampler samples (a sampling sampler accounts for the time itself).
Profiler* listeningProfiler(AvmCore* core)
{
    Profiler* profiler = core->profiler;
    if (!profiler || !profiler->isEnabled())
        return nullptr;
    return core->sampler && core->sampler->isSampling() ? nullptr : profiler;
}

}  // namespace

// Reports the entry, lets the sampler catch up and then counts the call. The result is the new
// count, or 0 when this method is not counted, so a first counted call gives 1.
int32_t MethodEnv::debugEnter(CallStackEntry* frame)
{
    AvmCore* core = m_method->pool()->core();
    if (Profiler* profiler = listeningProfiler(core))
        profiler->notifyMethodEntry(m_method, frame);
    if (core->sampler)
        core->sampler->takePendingSamples();
    const int32_t id = m_method->methodId();
    uint64_t* counts = abcEnv()->invocationCounts();
    if (id < 0 || !counts)
        return 0;
    // The stored counter has 64 bits but only its low 32 are returned: a count of 4294967301 comes
    // back as 5.
    return static_cast<int32_t>(static_cast<uint32_t>(++counts[id]));
}

// Counterpart of debugEnter. The profiler and the sampler run before core->callStack moves to the
// caller, so they still work with the stack as it was during the call.
void MethodEnv::debugExit(CallStackEntry* frame)
{
    AvmCore* core = m_method->pool()->core();
    if (Profiler* profiler = listeningProfiler(core))
        profiler->notifyMethodExit(m_method, frame);
    if (core->sampler)
        core->sampler->takePendingSamples();
    CallStackEntry* caller = frame->previous;
    core->callStack = caller;
    // A positive line in the caller is dropped to -1, so the line recorded before the call does
    // not count as current after it. Values of zero or below stay as they are.
    if (caller && caller->line > 0)
        caller->line = -1;
}

void MethodEnv::storeActivationWord(uintptr_t word)
{
    // The word holds a tagged pointer: the marking barrier makes the
    // collector scan this environment again.
    GC::writeBarrierInObject(gc(), this, &m_activationOrClosureCache, reinterpret_cast<const void*>(word));
}

// Makes the activation VTable on first use and returns the same one afterwards. Methods without
// kNeedActivation get null. The result shares one tagged word with the closure cache, so each path
// must keep whatever the other has already stored there.
VTable* MethodEnv::activationVTable()
{
    if (!(m_method->flags() & MethodInfo::kNeedActivation))
        return nullptr;
    const uintptr_t word = m_activationOrClosureCache;
    const uintptr_t tag = word & kTagMask;
    // The activation form is used unmasked, so its tag has no bits set. An empty word would pass
    // the tag test as well, hence the separate check for a non-zero word.
    if (word && tag == kActivationTag)
        return reinterpret_cast<VTable*>(word);
    if (tag == kBothTag)
        return reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask)->activation;
    VTable* activation = createActivationVTable();
    if (!word) {
        storeActivationWord(reinterpret_cast<uintptr_t>(activation) | kActivationTag);
        return activation;
    }
    // The only form left here is a lone closure cache. It moves into a record next to the new
    // VTable, since overwriting the word would lose the cached closures.
    auto* both = new (gc(), GC::kZero | GC::kContainsPointers) ActivationAndClosures;
    both->activation = activation;
    both->closures = reinterpret_cast<MethodClosureCache*>(word & ~kTagMask);
    storeActivationWord(reinterpret_cast<uintptr_t>(both) | kBothTag);
    return activation;
}

VTable* MethodEnv::createActivationVTable()
{
    // The method's activation must be a tagged scope chain, as setActivationScope stores it. A
    // plain Traits pointer or an empty word is refused as corrupt, because the clone below needs
    // the scope types.
    const uintptr_t declared = m_method->activationWord();
    if (!(declared & MethodInfo::kScopeTag))
        toplevel()->throwVerifyError(kCorruptABCError);
    auto* types = reinterpret_cast<ScopeTypeChain*>(declared & ~MethodInfo::kScopeTag);
    AvmCore* core = m_method->pool()->core();
    VTable* activation = core->newVTable(types->owner(), nullptr, toplevel());
    // The clone is tied to the new VTable and carries the activation's own scope types; signatures
    // are resolved against it, so it has to exist first.
    ScopeChain* chain = scope()->cloneWithNewVTable(activation, abcEnv(), types);
    activation->resolveSignatures(chain);
    return activation;
}

ScriptObject* MethodEnv::newActivation()
{
    // Fetched before the pseudo frame is pushed, so work done to build the VTable on a first call
    // is not charged to the activation label. The method must have kNeedActivation, or this is
    // null.
    VTable* activation = activationVTable();
    // The sampler attributes the allocation to "[activation-object]".
    AvmCore* core = m_method->pool()->core();
    CallStackEntry sampled(core, Sampler::pseudoFrameLabel(core, "[activation-object]"));
    return ScriptObject::create(activation, nullptr);
}

// Mirror of activationVTable: creates the cache on first use, and joins it with an activation
// VTable already in the word instead of replacing it.
MethodClosureCache* MethodEnv::closureCache()
{
    const uintptr_t word = m_activationOrClosureCache;
    const uintptr_t tag = word & kTagMask;
    if (tag == kClosureCacheTag)
        return reinterpret_cast<MethodClosureCache*>(word & ~kTagMask);
    if (tag == kBothTag)
        return reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask)->closures;
    MethodClosureCache* closures = MethodClosureCache::create(gc());
    if (!word) {
        storeActivationWord(reinterpret_cast<uintptr_t>(closures) | kClosureCacheTag);
        return closures;
    }
    auto* both = new (gc(), GC::kZero | GC::kContainsPointers) ActivationAndClosures;
    // The cache and record forms have returned and the word is not empty, so it is a bare VTable
    // pointer and needs no masking.
    both->activation = reinterpret_cast<VTable*>(word);
    both->closures = closures;
    storeActivationWord(reinterpret_cast<uintptr_t>(both) | kBothTag);
    return closures;
}

ScriptObject* MethodEnv::newObject(const Atom* pairs, int32_t count)
{
    Toplevel* tl = toplevel();
    AvmCore* core = m_method->pool()->core();
    ScriptObject* object = ScriptObject::create(tl->objectVTable(), tl->objectClass->prototypePtr());
    const Traits* traits = object->traits();
    if (traits->dynamicTableOffset() && !traits->hasFlag(Traits::kHeapTable)) {
        // The inline table is sized for the literal before its first store.
        auto* table = reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(object) + traits->dynamicTableOffset());
        if (!table->capacity()) {
            // Two slots for each pair and one spare: a literal with 3 pairs asks for 7. A table
            // that already has capacity is left alone.
            table->initCapacity(gc(), static_cast<uint32_t>(count) * 2 + 1);
            table->setDontEnumSupport();
        }
    }
    // pairs points at the topmost value and the pairs run downwards: pair 0 is pairs[0] with name
    // pairs[-1], pair 1 is pairs[-2] with name pairs[-3]. The pair at the lowest address is
    // therefore stored last.
    for (int32_t i = 0; i < count; ++i) {
        const Atom value = pairs[-2 * i];
        const Atom name = pairs[-2 * i - 1];
        object->setAtomProperty(core->internStringAtom(name)->toAtom(), value);
    }
    return object;
}

ScriptObject* MethodEnv::newCatchScopeObject(Traits* catchTraits)
{
    Toplevel* tl = toplevel();
    AvmCore* core = m_method->pool()->core();
    ClassClosure* objectClass = tl->objectClass;
    // Catch scopes typed as plain Object reuse the Object class's instance VTable and prototype.
    // Other Traits get a new VTable on each call and an object without a delegate.
    if (catchTraits == core->builtinTraits[kBuiltinObject - 1])
        return ScriptObject::create(objectClass->ivtable(), objectClass->prototypePtr());
    VTable* catchVTable = core->newVTable(catchTraits, nullptr, tl);
    catchVTable->resolveSignatures(scope()->cloneWithNewVTable(catchVTable, abcEnv()));
    return ScriptObject::create(catchVTable, nullptr);
}

}  // namespace tolvane
