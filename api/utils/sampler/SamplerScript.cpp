#include "api/utils/sampler/SamplerScript.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfoBase.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCScan.h"
#include "vm/gc/HeapSampler.h"
#include "vm/gc/SmallBlock.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/xml/QNameObject.h"

#include "api.ids.h"

#include <type_traits>

namespace tolvane {

namespace {

constexpr int32_t kInvalidArgument = 1508;
constexpr int32_t kAmbiguousBinding = 1008;

// Accessor types of _getInvocationCount (0 asks for a plain member).
constexpr uint32_t kGetter = 1;
constexpr uint32_t kSetter = 2;

// The kinds of an allocation's type word (its low three bits).
constexpr uintptr_t kTypeKindMask = 7;
constexpr uintptr_t kTypeVTable = 0;
constexpr uintptr_t kTypeString = 1;
constexpr uintptr_t kTypeNamespace = 2;

Sampler* samplerOf(ScriptObject* self)
{
    return self ? self->core()->sampler : nullptr;
}

bool trusted(ScriptObject* self)
{
    return self->toplevel()->samplerTrusted(self);
}

// The sampler, when there is one and the caller is trusted.
Sampler* trustedSampler(ScriptObject* self)
{
    Sampler* sampler = samplerOf(self);
    return sampler && trusted(self) ? sampler : nullptr;
}

double unsignedNumber(uint64_t value)
{
    return static_cast<double>(value);
}

// A counted store into a typed slot of a sample object: the value's type is
// the slot's, so the generic slot store's coercion and lookups are not needed.
template <class T>
void storeCounted(ScriptObject* object, T** field, T* value)
{
    Krgc::GC::writeBarrierCountedInObject(Krgc::GC::GetGC(object), object, field, reinterpret_cast<uintptr_t>(value));
}

// Whether a value is an object of a class whose instance traits are those of
// cls (or derive from them).
bool isInstanceOf(Atom value, ClassClosure* cls)
{
    return cls && isNonNullObject(value) && atomIsOfType(value, cls->ivtable()->traits);
}

uint64_t countOf(MethodEnv* env)
{
    return env ? env->invocationCount() : 0;
}

double countOrMinusOne(MethodEnv* env)
{
    return env ? unsignedNumber(countOf(env)) : -1;
}

// The toplevel a code context's domain runs under, or fallback.
Toplevel* toplevelOfCode(uintptr_t pointer, Toplevel* fallback)
{
    auto* code = reinterpret_cast<CodeContext*>(pointer);
    DomainEnv* domain = code ? code->domainEnv() : nullptr;
    Toplevel* found = domain ? domain->findToplevel() : nullptr;
    return found ? found : fallback;
}

// The allocated object of a new-object sample as an Atom, or null. The
// record's type word says what the address is (a script object, a string or
// a namespace: their Atom kinds follow the type kinds in that order); the
// Atom is its tagged address, as each kind's toAtom gives it.
static_assert(kTypeVTable + 1 == kObjectType && kTypeString + 1 == kStringType
                  && kTypeNamespace + 1 == kNamespaceType,
              "an allocation's type kind plus one is its object's Atom kind");
// kCreation says whether the sample is a creation record (the only kind that
// names its object).
template <bool kCreation>
[[gnu::always_inline]] inline Atom objectOf(const Sampler::Sample& sample)
{
    const uintptr_t kind = sample.type & kTypeKindMask;
    if (!kCreation || !sample.object || kind > kTypeNamespace)
        return kNullObjectAtom;
    return sample.object | (kind + 1);
}

// The fields of a new-object sample, each stored the maker's way (through
// the barriers alone, or plainly into a new object within a walk). Only a
// creation record (kCreation) names the allocation's class.
template <bool kCreation, class Maker>
NewObjectSampleObject* storeNewObjectSample(Maker& maker, NewObjectSampleObject* made, const Sampler::Sample& sample,
                                            Atom object)
{
    made->slots.time = unsignedNumber(sample.time);
    // Every field is set before the stack's allocations: until then
    // the object is new to the collector.
    if (!atomIsNull(object))
        made->initObject(object);
    made->newObjectSlots.id = unsignedNumber(sample.id);
    made->setSize(sample.size);
    if (kCreation)
        maker.initCounted(made, &made->newObjectSlots.type, maker.type(sample.type, object));
    return made;
}

// A sample made alone, through the classes: each instance by its class's
// createInstance, each counted slot through the collector's barrier, each
// allocation's class found anew. This is the reference for what script sees
// of a sample; a walk's samples must not differ from it.
class ThroughClasses {
public:
    explicit ThroughClasses(Toplevel* toplevel) : m_toplevel(toplevel) {}

    template <class Object>
    Object* make(int32_t classId)
    {
        ClassClosure* cls = PlayerToplevel::of(m_toplevel)->apiClass(classId);
        return cls ? static_cast<Object*>(cls->createInstance(cls->ivtable(), nullptr)) : nullptr;
    }
    template <class T>
    static void initCounted(ScriptObject* object, T** field, T* value)
    {
        storeCounted(object, field, value);
    }
    ClassClosure* type(uintptr_t typeWord, Atom object) { return SamplerScript::getType(m_toplevel, typeWord, object); }
    Toplevel* toplevel() const { return m_toplevel; }
    template <bool kCreation>
    NewObjectSampleObject* newObjectSample(const Sampler::Sample& sample, Atom object)
    {
        auto* made = make<NewObjectSampleObject>(SamplerScript::kNewObjectSampleClassId);
        return made ? storeNewObjectSample<kCreation>(*this, made, sample, object) : nullptr;
    }

private:
    Toplevel* m_toplevel;
};

// The samples of a walk: each instance made straight from its class's
// layout, found once (the classes are the API's own and sealed, so this is
// what their createInstance does), the counted slots of the new object
// stored and counted without the barrier call while the collector is not
// marking, and the class of a run of one allocation type found once.
class FromLayouts {
public:
    FromLayouts(Toplevel* toplevel, SampleLookups& lookups) : m_toplevel(toplevel), m_lookups(lookups) {}

    template <class Object>
    Object* make(int32_t classId)
    {
        SampleLayout& layout = layoutOf(classId);
        if (!layout.ivtable) [[unlikely]] {
            if (!findLayout(layout, classId, sizeof(Object), kSealedTeardown<Object>))
                return layout.cls ? ThroughClasses(m_toplevel).make<Object>(classId) : nullptr;
        }
        return fromLayout<Object>(Krgc::GC::GetGC(layout.ivtable), layout.ivtable);
    }
    // The field of a new object holds nothing yet: nothing to release, and
    // outside marking the barrier has nothing to do.
    template <class T>
    static void initCounted(ScriptObject* object, T** field, T* value)
    {
        Krgc::GC::GetGC(object)->barrierOnContainer(object);
        *field = value;
        Krgc::incrementCounted(reinterpret_cast<uintptr_t>(value));
    }
    ClassClosure* type(uintptr_t typeWord, Atom object)
    {
        // The class follows from the type word alone, once it is known
        // whether the object is still there.
        const uint8_t state = atomIsNull(object) ? SampleLookups::kLastWithoutObject : SampleLookups::kLastWithObject;
        if (m_lookups.lastType == typeWord && m_lookups.lastState == state) [[likely]]
            return m_lookups.lastClass;
        return findType(m_toplevel, m_lookups, typeWord, object, state);
    }
    Toplevel* toplevel() const { return m_toplevel; }

    // The commonest step of a walk: a new-object sample made straight from
    // its layout. Every field of the zeroed instance holds nothing yet, so
    // one marking barrier on the sample covers all its counted stores, which
    // are then plain stores and counts. Flattened: the constructors and the
    // stores are one body. The sample the general way when the layout is
    // not the expected one.
    template <bool kCreation>
    [[gnu::flatten]] NewObjectSampleObject* newObjectSample(const Sampler::Sample& sample, Atom object)
    {
        SampleLayout& layout = m_lookups.newObjectSample;
        if (!layout.ivtable) [[unlikely]]
            return newObjectSampleFirstTime<kCreation>(m_toplevel, m_lookups, sample, object);
        Krgc::GC* gc = Krgc::GC::GetGC(layout.ivtable);
        auto* made = fromLayout<NewObjectSampleObject>(gc, layout.ivtable);
        made->slots.time = unsignedNumber(sample.time);
        made->newObjectSlots.id = unsignedNumber(sample.id);
        made->setSize(sample.size);
        ClassClosure* cls = kCreation ? type(sample.type, object) : nullptr;
        // The allocation above may have begun marking; the class look-up
        // allocates nothing once a run of one type is known, and on a miss
        // the test below comes after it.
        gc->barrierOnContainer(made);
        made->initObjectBarrierApplied(object);
        made->newObjectSlots.type = cls;
        Krgc::incrementCounted(reinterpret_cast<uintptr_t>(cls));
        return made;
    }

private:
    // An instance made straight from a found layout: the native object
    // alone, whose size class is a constant, in the collector the creator
    // found already.
    template <class Object>
    static Object* fromLayout(Krgc::GC* gc, VTable* ivtable)
    {
        // A new-object sample's layout was found fit for its destructor's
        // run of stores (findLayout): the sample is marked so.
        if constexpr (kSealedTeardown<Object>)
            return new (gc, Krgc::GC::kZero) Object(gc, ivtable, ScriptObject::SealedLayoutChecked{});
        else
            return new (gc, Krgc::GC::kZero) Object(gc, ivtable, nullptr);
    }
    // The sample classes whose destructor takes tearDownAsSealed.
    template <class Object>
    static constexpr bool kSealedTeardown = std::is_same_v<Object, NewObjectSampleObject>;
    // The slow paths take the walk's parts, not the walk itself, so that the
    // walk stays in registers on the fast ones.
    [[gnu::noinline]] static ClassClosure* findType(Toplevel* toplevel, SampleLookups& lookups, uintptr_t typeWord,
                                                    Atom object, uint8_t state)
    {
        ClassClosure* found = SamplerScript::getType(toplevel, typeWord, object);
        lookups.lastType = typeWord;
        lookups.lastState = state;
        lookups.lastClass = found;
        return found;
    }
    template <bool kCreation>
    // The record by value: the walk's own copy stays in registers.
    [[gnu::noinline]] static NewObjectSampleObject* newObjectSampleFirstTime(Toplevel* toplevel, SampleLookups& lookups,
                                                                            Sampler::Sample sample, Atom object)
    {
        FromLayouts walk(toplevel, lookups);
        auto* made = walk.make<NewObjectSampleObject>(SamplerScript::kNewObjectSampleClassId);
        return made ? storeNewObjectSample<kCreation>(walk, made, sample, object) : nullptr;
    }
    SampleLayout& layoutOf(int32_t classId)
    {
        switch (classId) {
        case SamplerScript::kNewObjectSampleClassId:
            return m_lookups.newObjectSample;
        case SamplerScript::kDeleteObjectSampleClassId:
            return m_lookups.deleteObjectSample;
        case SamplerScript::kStackFrameClassId:
            return m_lookups.stackFrame;
        default:
            return m_lookups.sample;
        }
    }
    // Records the class and, when its instances are the native object
    // expected and nothing beyond it (the sample classes are sealed and their
    // fields native) and, for a class whose destructor takes the sealed
    // teardown (sealedTeardown), the Traits fit its run of stores, its
    // layout; false when there is no layout to use, and the class makes its
    // instances.
    bool findLayout(SampleLayout& layout, int32_t classId, size_t nativeSize, bool sealedTeardown)
    {
        ClassClosure* cls = PlayerToplevel::of(m_toplevel)->apiClass(classId);
        layout.cls = cls;
        VTable* ivtable = cls ? cls->ivtable() : nullptr;
        const Traits* traits = ivtable ? ivtable->traits.value() : nullptr;
        if (!traits || traits->nativeSize() != nativeSize || traits->instanceSize() != nativeSize)
            return false;
        if (sealedTeardown && !ScriptObject::fitsSealedTeardown(traits, static_cast<uint32_t>(nativeSize)))
            return false;
        layout.ivtable = ivtable;
        return true;
    }

    Toplevel* m_toplevel;
    SampleLookups& m_lookups;
};

// A sample object of a class with its time, its ActionScript constructor
// not run.
template <class Object, class Maker>
Object* newSample(Maker& maker, int32_t classId, uint64_t time)
{
    Object* made = maker.template make<Object>(classId);
    // Number slots are plain doubles in the slot structure: no box, no barrier.
    if (made)
        made->slots.time = unsignedNumber(time);
    return made;
}

// The frames of a sample as an Array of StackFrame objects in the sample's
// stack slot; false when the sampler lost its buffer meanwhile. The maker
// is a copy (a maker holds only references), so that a walk's stays in
// registers on the steps that take no stack; likewise it takes the record's
// frames and depth, not the decoded record.
template <class Maker>
[[gnu::noinline]] bool fillStack(Maker maker, const Sampler::FrameRecord* records, uint32_t depth, SampleObject* into)
{
    if (!depth)
        return true;
    Toplevel* toplevel = maker.toplevel();
    AvmCore* core = toplevel->core();
    Sampler* sampler = core->sampler;
    if (!sampler)
        return false;
    // The frames live in the sampler's buffer: every allocation below may
    // run the sampler, which may clear or release it; the walk stops then.
    const uint64_t generation = sampler->bufferGeneration;
    ArrayObject* frames = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(depth);
    for (uint32_t i = 0; i < depth; ++i) {
        auto* frame = maker.template make<StackFrameObject>(SamplerScript::kStackFrameClassId);
        if (!frame)
            return false;
        if (core->sampler != sampler || !sampler->buffer || sampler->bufferGeneration != generation)
            return false;
        const Sampler::FrameRecord& record = records[i];
        const bool external = record.method == 1;
        String* name = nullptr;
        if (!external) {
            name = reinterpret_cast<String*>(record.fakeName);
            if (!name && record.method)
                name = reinterpret_cast<const MethodInfoBase*>(record.method)->methodName();
        }
        maker.initCounted(frame, &frame->slots.name, name);
        if (!external && record.file)
            maker.initCounted(frame, &frame->slots.file, reinterpret_cast<String*>(record.file));
        frame->slots.line = static_cast<uint32_t>(static_cast<int32_t>(record.line));
        // An external frame's identity fills the word a script frame's
        // label takes.
        frame->slots.scriptID = external ? unsignedNumber(static_cast<uint64_t>(record.fakeName)) : 0;
        const Atom value = frame->toAtom();
        frames->push(&value, 1);
    }
    // The frames' allocations may have started marking: the sample is no
    // longer new to the collector, so this store takes the full barrier.
    storeCounted(into, &into->slots.stack, frames);
    return true;
}

// newSample by API class index; null for an index of no sample class.
template <class Maker>
SampleObject* newSampleOfClass(Maker& maker, int32_t classId, uint64_t time)
{
    switch (classId) {
    case SamplerScript::kSampleClassId:
        return newSample<SampleObject>(maker, classId, time);
    case SamplerScript::kNewObjectSampleClassId:
        return newSample<NewObjectSampleObject>(maker, classId, time);
    case SamplerScript::kDeleteObjectSampleClassId:
        return newSample<DeleteObjectSampleObject>(maker, classId, time);
    default:
        return nullptr;
    }
}

// A new-object sample of a creation (kCreation) or allocation record, with
// its stack.
template <bool kCreation, class Maker>
ScriptObject* buildNewObjectSample(Maker& maker, const Sampler::Sample& sample)
{
    // The allocated object is held by this frame from here on, and by the
    // sample object as soon as it exists.
    const Atom object = objectOf<kCreation>(sample);
    NewObjectSampleObject* made = maker.template newObjectSample<kCreation>(sample, object);
    if (!made)
        return nullptr;
    return !sample.depth || fillStack(maker, sample.frames, sample.depth, made) ? made : nullptr;
}

template <class Maker>
ScriptObject* buildSample(Maker& maker, const Sampler::Sample& sample)
{
    // The commonest record first: an object's creation.
    if (sample.kind == Sampler::kCreationSample) [[likely]]
        return buildNewObjectSample<true>(maker, sample);
    switch (sample.kind) {
    case Sampler::kTimeSample: {
        auto* made = newSample<SampleObject>(maker, SamplerScript::kSampleClassId, sample.time);
        return made && (!sample.depth || fillStack(maker, sample.frames, sample.depth, made)) ? made : nullptr;
    }
    case Sampler::kAllocationSample:
        return buildNewObjectSample<false>(maker, sample);
    case Sampler::kDeletionSample: {
        auto* made =
            newSample<DeleteObjectSampleObject>(maker, SamplerScript::kDeleteObjectSampleClassId, sample.time);
        if (!made)
            return nullptr;
        made->deleteObjectSlots.id = unsignedNumber(sample.id);
        made->deleteObjectSlots.size = unsignedNumber(sample.size);
        return made;
    }
    default:
        return nullptr;
    }
}

}  // namespace

// ---- Sample objects

ScriptObject* SampleClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<SampleObject>(ivtable, prototype);
}

// Flattened: the reap's delete of a sample runs its fields' releases, the
// teardown and the free as one body. The sample's three counted
// fields (its object, its class, its stack) are released here, each then
// cleared, so that the slot structures' own releases find nothing. Every
// referent is an object of the sample's own collector: outside a sweep it
// lives (its count holds it), so one test of the collector covers all
// three; in a sweep each takes the full release, which leaves alone a
// referent that died with the sample.
[[gnu::flatten]] NewObjectSampleObject::~NewObjectSampleObject()
{
    if (!Krgc::GC::GetGC(this)->isFinishing()) [[likely]] {
        Krgc::decrementCounted(m_object);
        Krgc::decrementCounted(reinterpret_cast<uintptr_t>(newObjectSlots.type));
        Krgc::decrementCounted(reinterpret_cast<uintptr_t>(slots.stack));
    } else {
        releaseCounted(m_object);
        releaseCounted(reinterpret_cast<uintptr_t>(newObjectSlots.type));
        releaseCounted(reinterpret_cast<uintptr_t>(slots.stack));
    }
    // The run of stores clears the three with the rest; the Traits' full
    // teardown must find them cleared.
    tearDownAsSealed<sizeof(NewObjectSampleObject)>([this] {
        m_object = 0;
        newObjectSlots.type = nullptr;
        slots.stack = nullptr;
    });
    // Either teardown left the fields zero: the slot structures' releases
    // need not read them again.
#if !KRGC_DEBUG_CHECKS
    if (m_object || newObjectSlots.type || slots.stack)
        __builtin_unreachable();
#endif
}

template <bool kMarkingChecked>
[[gnu::always_inline]] inline NewObjectSampleObject::Renewal NewObjectSampleObject::renewForWalk(
    Krgc::GC* gc, uint64_t time, uint64_t id, uint64_t size, Atom object, ClassClosure* type)
{
    // A new sample's flags: no bound-method serial, the layout checked.
    objectFlags = kSealedLayout;
    slots.time = unsignedNumber(time);
    newObjectSlots.id = unsignedNumber(id);
    m_size = size;
    // The sample may be black while the collector marks: the counted
    // stores then take the container's barrier, as a new sample's do.
    if (!kMarkingChecked)
        gc->barrierOnContainer(this);
    const Renewal renewal{object, m_object, reinterpret_cast<uintptr_t>(type),
                          reinterpret_cast<uintptr_t>(newObjectSlots.type)};
    m_object = object;
    newObjectSlots.type = type;
    return renewal;
}

inline void NewObjectSampleObject::Renewal::count() const
{
    // A run of records of one object or type leaves its count as it is.
    if (object != oldObject) {
        Krgc::incrementCounted(object);
        Krgc::decrementCounted(oldObject);
    }
    if (type != oldType) {
        Krgc::incrementCounted(type);
        Krgc::decrementCounted(oldType);
    }
}

Atom NewObjectSampleObject::get_object()
{
    return m_object && !atomIsNull(m_object) ? m_object : kUndefinedAtom;
}

double NewObjectSampleObject::get_size()
{
    if (m_size)
        return unsignedNumber(m_size);
    return SamplerScript::atomSize(get_object());
}

ScriptObject* NewObjectSampleClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<NewObjectSampleObject>(ivtable, prototype);
}

ScriptObject* DeleteObjectSampleClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<DeleteObjectSampleObject>(ivtable, prototype);
}

ScriptObject* StackFrameClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<StackFrameObject>(ivtable, prototype);
}

// ---- The sample iterator

SampleIterator::SampleIterator(VTable* vtable, ScriptObject* script, uint64_t bufferId, const uint8_t* cursor,
                               uint32_t count)
    : ScriptObject(vtable, nullptr), m_core(core()), m_bufferId(bufferId), m_count(cursor ? count : 0),
      m_cursor(cursor)
{
    m_script = script;
}

SampleIterator::~SampleIterator()
{
    releaseHeld();
}

// Asked only while records are left: the walk began over a buffer (a
// walk over none has no records), and the buffer's release since changed
// the generation (stopSampling forgets the records after freeing it).
Sampler* SampleIterator::liveSampler()
{
    Sampler* sampler = m_core->sampler;
    if (!sampler || sampler->bufferGeneration != m_bufferId) {
        m_count = 0;
        if (m_heldCount | m_spareCount)
            releaseHeld();
        return nullptr;
    }
    return sampler;
}

namespace {

// Whether the collector's sampler samples now (a new object's creation is
// then recorded).
bool samplingNow(Krgc::GC* gc)
{
    const Krgc::HeapSampler* sampler = gc->sampler();
    return sampler && sampler->sampling;
}

// Whether a kept sample has no reference but the walk's that the sample's
// own fields could tell: its one count, no weak reference, no frames (the
// words of the stack and of the root segments are looked at after).
bool countedOnlyByWalk(const NewObjectSampleObject* sample)
{
    using Krgc::RCObject;
    const uint32_t composite = sample->composite();
    if ((composite & (RCObject::kCountMask | RCObject::kSticky | RCObject::kInZeroCountTable))
        != RCObject::kCountZero + 1)
        return false;
    // A sample is a small item. Its weak-reference bit is set only with its
    // block's flag of weak references made, which only the block's creation
    // clears (with state bytes that start zero): a block without the flag
    // has no item with the bit, and its state byte need not be read.
    const Krgc::SmallBlock* block = Krgc::SmallBlock::of(sample);
    if ((block->flags & Krgc::SmallBlock::kWeakRefsMade) && (*block->stateByte(sample) & Krgc::kItemHasWeakRef))
        return false;
    return sample->slots.stack == nullptr;
}

// What the collector's conservative scan looks for: the kept samples, each
// marked with its counted word's user bit (no other object has it set), on
// pages of a set. A word that points into a marked sample (tag bits aside,
// anywhere in its item) clears its mark.
struct HeldScan {
    Krgc::ScanPageSet pages;
    // The marked ones: the spares, candidates among them. Another holder
    // of the bit (a reference table's mark) is left alone.
    NewObjectSampleObject* const* spares;
    uint32_t spareCount;

    bool admits(uintptr_t value) const { return pages.admits(value); }
    // Only a marked item is looked for among the spares.
    void visit(void* item, uint32_t* composite) const
    {
        if ((*composite & Krgc::RCObject::kUserBit) && isSpare(item))
            *composite &= ~uint32_t{Krgc::RCObject::kUserBit};
    }
    // From the last: the words found are mostly the latest steps' samples.
    bool isSpare(const void* item) const
    {
        for (uint32_t i = spareCount; i--;) {
            if (static_cast<const void*>(static_cast<ScriptObjectBase*>(spares[i])) == item)
                return true;
        }
        return false;
    }
};

}  // namespace

void SampleIterator::hold(Krgc::GC* gc, NewObjectSampleObject* sample)
{
    if (m_heldCount == kHeldSamples) [[unlikely]]
        sortHeld(gc);
    if (m_heldCount + m_spareCount == kHeldSamples) [[unlikely]]
        return;
    // The iterator may be black while the collector marks.
    gc->barrierOnContainer(this);
    Krgc::incrementCounted(reinterpret_cast<uintptr_t>(static_cast<ScriptObjectBase*>(sample)));
    m_held[m_heldCount++] = sample;
}

void SampleIterator::sortHeld(Krgc::GC* gc)
{
    const uint32_t held = m_heldCount;
    m_heldCount = 0;
    // What a reap must see (its listeners, a finishing collector) renews
    // nothing.
    const bool renews = !gc->isFinishing() && gc->reapListeners() == 0 && !samplingNow(gc);
    // The candidates go after the spares (the kept and the spares together
    // never exceed kHeldSamples), out of the scanned stack.
    NewObjectSampleObject** candidates = m_spares + m_spareCount;
    uint32_t count = 0;
    Krgc::ScanPageSet pages;
    for (uint32_t i = 0; i < held; ++i) {
        NewObjectSampleObject* sample = m_held[i];
        m_held[i] = nullptr;
        if (renews && countedOnlyByWalk(sample)) {
            candidates[count++] = sample;
            sample->setUserBit(true);
            pages.add(sample);
        } else {
            Krgc::decrementCounted(reinterpret_cast<uintptr_t>(static_cast<ScriptObjectBase*>(sample)));
        }
    }
    if (!count)
        return;
    // The words the reap pins from, through the collector's own scan: the
    // stack with the registers saved on it, up to the collector's entry, and
    // the root segments.
    gc->scanConservativeRoots(true, HeldScan{pages, m_spares, m_spareCount + count});
    // A candidate still marked was seen nowhere; one a word pointed to lost
    // its mark. Each is told apart when it is taken (takeSpare), so the
    // candidates stay spares as they are.
    m_spareCount += count;
}

NewObjectSampleObject* SampleIterator::takeSpare()
{
    while (m_spareCount) {
        NewObjectSampleObject* sample = m_spares[--m_spareCount];
        m_spares[m_spareCount] = nullptr;
        uint32_t* composite = Krgc::RCObject::compositeOf(static_cast<ScriptObjectBase*>(sample));
        const uint32_t word = *composite;
        if (word & Krgc::RCObject::kUserBit) [[likely]] {
            *composite = word & ~uint32_t{Krgc::RCObject::kUserBit};
            return sample;
        }
        Krgc::decrementCounted(reinterpret_cast<uintptr_t>(static_cast<ScriptObjectBase*>(sample)));
    }
    return nullptr;
}

void SampleIterator::releaseHeld()
{
    // The walk's counts go as any holder's do (a finishing collector may
    // have finalised a kept sample already).
    const uint32_t held = m_heldCount;
    const uint32_t spares = m_spareCount;
    m_heldCount = m_spareCount = 0;
    for (uint32_t i = 0; i < held; ++i) {
        releaseCounted(reinterpret_cast<uintptr_t>(static_cast<ScriptObjectBase*>(m_held[i])));
        m_held[i] = nullptr;
    }
    for (uint32_t i = 0; i < spares; ++i) {
        // A spare not yet taken may still bear the walk's mark (a dead
        // one's word is not touched).
        NewObjectSampleObject* spare = m_spares[i];
        if (!Krgc::GC::GetGC(spare)->isFinishing() || countedObjectLives(spare))
            spare->setUserBit(false);
        releaseCounted(reinterpret_cast<uintptr_t>(static_cast<ScriptObjectBase*>(m_spares[i])));
        m_spares[i] = nullptr;
    }
}

int32_t SampleIterator::nextNameIndex(int32_t index)
{
    if (!m_count || !liveSampler())
        return 0;
    return index + 1;
}

// The commonest step as one short body: a creation record without frames,
// of the allocation type of the last look-up, renewed into the last spare.
// Every test comes before the first change (a failed one takes the general
// step, which finds the same), and what may call out (the replaced
// referents' release, the walk's end) is left to a tail call, so that the
// step's state stays in registers.
Atom SampleIterator::nextValue(int32_t)
{
    if (!m_count || !m_spareCount) [[unlikely]]
        return nextStep();
    // As liveSampler finds it.
    const Sampler* sampler = m_core->sampler;
    if (!sampler || sampler->bufferGeneration != m_bufferId) [[unlikely]]
        return nextStep();
    const auto* header = reinterpret_cast<const Sampler::RecordHeader*>(m_cursor);
    if (header->kind != Sampler::kCreationSample || header->depth) [[unlikely]]
        return nextStep();
    // Outside marking, the renewed sample needs no barrier.
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    if (samplingNow(gc) || gc->isMarking()) [[unlikely]]
        return nextStep();
    const auto* tail = reinterpret_cast<const Sampler::ObjectTail*>(header + 1);
    Sampler::Sample sample;
    sample.type = tail->word;
    if (m_lookups.lastType != sample.type) [[unlikely]]
        return nextStep();
    sample.object = Sampler::objectGone(tail->pointer, sample.type) ? 0 : tail->pointer;
    const Atom object = objectOf<true>(sample);
    const uint8_t state = atomIsNull(object) ? SampleLookups::kLastWithoutObject : SampleLookups::kLastWithObject;
    if (m_lookups.lastState != state) [[unlikely]]
        return nextStep();
    const uint32_t spares = m_spareCount - 1;
    NewObjectSampleObject* spare = m_spares[spares];
    uint32_t* composite = Krgc::RCObject::compositeOf(static_cast<ScriptObjectBase*>(spare));
    const uint32_t word = *composite;
    if (!(word & Krgc::RCObject::kUserBit)) [[unlikely]]
        return nextStep();
    // The step is taken: the spare, the record, the sample's fields.
    m_spares[spares] = nullptr;
    m_spareCount = spares;
    *composite = word & ~uint32_t{Krgc::RCObject::kUserBit};
    m_cursor = reinterpret_cast<const uint8_t*>(tail + 1);
    const uint32_t left = m_count - 1;
    m_count = left;
    // Nothing runs between the renewal and its count that could reap.
    const NewObjectSampleObject::Renewal renewal =
        spare->renewForWalk<true>(gc, header->time, tail->id, tail->size, object, m_lookups.lastClass);
    // With a spare, the kept samples leave room for one more.
    m_held[m_heldCount++] = spare;
    const Atom answer = pointerToAtom(static_cast<ScriptObjectBase*>(spare), kObjectType);
    if (renewal.changed() || !left) [[unlikely]]
        return finishRenewal(answer, renewal.object, renewal.oldObject, renewal.type, renewal.oldType);
    return answer;
}

Atom SampleIterator::finishRenewal(Atom answer, Atom object, Atom oldObject, uintptr_t type, uintptr_t oldType)
{
    NewObjectSampleObject::Renewal{object, oldObject, type, oldType}.count();
    if (!m_count)
        releaseHeld();
    return answer;
}

[[gnu::flatten]] Atom SampleIterator::nextStep()
{
    if (!m_count)
        return kUndefinedAtom;
    Sampler* sampler = liveSampler();
    if (!sampler)
        return kUndefinedAtom;
    // Decoded within the step: the record's fields go to the sample's
    // stores without a call between. The commonest record, a creation, is
    // decoded and made as one.
    Sampler::Sample sample;
    const bool creation = Sampler::kindAt(m_cursor) == Sampler::kCreationSample;
    if (creation) [[likely]]
        Sampler::decodeSample<Sampler::kCreationSample>(m_cursor, sample);
    else
        Sampler::decodeSample(m_cursor, sample);
    --m_count;
    // The sampler was just found live: the sample is made from the walk's
    // layouts straight away, or renewed from a spare.
    ScriptObject* script = m_script;
    FromLayouts walk(script->toplevel(), m_lookups);
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    const bool keeps = creation && !sample.depth && !samplingNow(gc);
    ScriptObject* made;
    if (keeps && !m_spareCount && m_heldCount == kHeldSamples) [[unlikely]]
        sortHeld(gc);
    NewObjectSampleObject* spare = keeps ? takeSpare() : nullptr;
    if (spare) [[likely]] {
        const Atom object = objectOf<true>(sample);
        spare->renewForWalk<false>(gc, sample.time, sample.id, sample.size, object, walk.type(sample.type, object))
            .count();
        m_held[m_heldCount++] = spare;
        made = spare;
    } else {
        made = creation ? buildNewObjectSample<true>(walk, sample) : buildSample(walk, sample);
        if (!made) {
            m_count = 0;
            releaseHeld();
            return kUndefinedAtom;
        }
        // Only a sample of the checked layout is renewed later.
        if (keeps && made->sealedLayoutChecked())
            hold(gc, static_cast<NewObjectSampleObject*>(made));
    }
    const Atom answer = pointerToAtom(static_cast<ScriptObjectBase*>(made), kObjectType);
    if (!m_count)
        releaseHeld();
    return answer;
}

Atom SampleIterator::nextName(int32_t)
{
    m_count = 0;
    return kUndefinedAtom;
}

// ---- The slot iterator

SlotIterator::SlotIterator(VTable* vtable, TraitsBindings* bindings) : ScriptObject(vtable, nullptr)
{
    m_bindings = bindings;
}

int32_t SlotIterator::nextNameIndex(int32_t index)
{
    uint32_t from = static_cast<uint32_t>(index);
    while (TraitsBindings* bindings = m_bindings) {
        QualifiedNameTable* table = bindings->table();
        if (const uint32_t next = table ? table->nextIndex(from) : 0)
            return static_cast<int32_t>(next);
        m_bindings = bindings->base();
        from = 0;
    }
    return 0;
}

Atom SlotIterator::nextValue(int32_t index)
{
    TraitsBindings* bindings = m_bindings;
    QualifiedNameTable* table = bindings ? bindings->table() : nullptr;
    if (!table || index < 1 || static_cast<uint32_t>(index) > table->capacity())
        return kUndefinedAtom;
    const Multiname name(table->namespaceAt(static_cast<uint32_t>(index)), table->nameAt(static_cast<uint32_t>(index)));
    return QNameObject::create(toplevel(), name)->toAtom();
}

Atom SlotIterator::nextName(int32_t)
{
    m_bindings = nullptr;
    return kUndefinedAtom;
}

// ---- Building blocks

VTable* SamplerScript::newIteratorVTable(Toplevel* toplevel, uint16_t nativeSize)
{
    AvmCore* core = toplevel->core();
    Traits* traits = Traits::newTraits(core->builtinPool, nullptr, nativeSize, nativeSize, nullptr, Traits::kRuntime);
    traits->checkOverridesInHierarchy(toplevel);
    return core->newVTable(traits, nullptr, toplevel);
}

SampleObject* SamplerScript::newSampleObject(Toplevel* toplevel, int32_t classId, uint64_t time,
                                             SampleLookups* lookups)
{
    if (lookups) {
        FromLayouts walk(toplevel, *lookups);
        return newSampleOfClass(walk, classId, time);
    }
    ThroughClasses alone(toplevel);
    return newSampleOfClass(alone, classId, time);
}

bool SamplerScript::setStack(Toplevel* toplevel, const Sampler::Sample& sample, SampleObject* into,
                            SampleLookups* lookups)
{
    if (lookups) {
        FromLayouts walk(toplevel, *lookups);
        return fillStack(walk, sample.frames, sample.depth, into);
    }
    ThroughClasses alone(toplevel);
    return fillStack(alone, sample.frames, sample.depth, into);
}

ClassClosure* SamplerScript::getType(Toplevel* toplevel, uintptr_t type, Atom object)
{
    const uintptr_t kind = type & kTypeKindMask;
    const uintptr_t pointer = type & ~kTypeKindMask;
    if (kind == kTypeString)
        return toplevelOfCode(pointer, toplevel)->stringClass;
    if (kind == kTypeNamespace)
        return toplevelOfCode(pointer, toplevel)->namespaceClass;
    if (kind != kTypeVTable || !pointer)
        return nullptr;
    auto* vtable = reinterpret_cast<VTable*>(pointer);
    Toplevel* t = vtable->toplevel;
    if (!t)
        return nullptr;
    if (isNonNullObject(object)) {
        if (isInstanceOf(object, t->classClass))
            return t->classClass;
        if (isInstanceOf(object, t->functionClass))
            return t->functionClass;
        if (atomToObject(object)->traits()->kind() == Traits::kActivation)
            return t->objectClass;
    }
    ClassClosure* answer = t->objectClass;
    MethodEnv* init = vtable->initEnvironment;
    ScopeChain* scope = init ? init->scope() : nullptr;
    if (!scope)
        return answer;
    const uint32_t size = scope->getSize();
    if (size == 1)
        return t->classClass;
    if (size > 1) {
        const Atom last = scope->getScope(size - 1);
        if (isNonNullObject(last))
            return isInstanceOf(last, t->classClass) ? static_cast<ClassClosure*>(atomToObject(last))
                                                     : static_cast<ClassClosure*>(t->classClass);
    }
    return answer;
}

double SamplerScript::atomSize(Atom value)
{
    void* pointer = atomPointer(value);
    switch (atomKind(value)) {
    case kObjectType:
        return pointer ? unsignedNumber(static_cast<ScriptObject*>(pointer)->bytesUsed()) : 4;
    case kStringType:
        return pointer ? unsignedNumber(static_cast<String*>(pointer)->bytesUsed()) : 4;
    case kNamespaceType:
        return pointer ? unsignedNumber(static_cast<Namespace*>(pointer)->bytesUsed()) : 4;
    case kDoubleType:
        return 8;
    default:
        return 4;
    }
}

ScriptObject* SamplerScript::makeSample(ScriptObject* script, const Sampler::Sample& sample, SampleLookups* lookups)
{
    if (!script || !script->core()->sampler)
        return nullptr;
    Toplevel* toplevel = script->toplevel();
    if (lookups) {
        FromLayouts walk(toplevel, *lookups);
        return buildSample(walk, sample);
    }
    ThroughClasses alone(toplevel);
    return buildSample(alone, sample);
}

// ---- Sampling control

void SamplerScript::startSampling(ScriptObject* self)
{
    if (Sampler* sampler = trustedSampler(self))
        sampler->startSampling();
}

void SamplerScript::stopSampling(ScriptObject* self)
{
    if (Sampler* sampler = trustedSampler(self))
        sampler->stopSampling();
}

void SamplerScript::pauseSampling(ScriptObject* self)
{
    if (Sampler* sampler = trustedSampler(self))
        sampler->pauseSampling();
}

void SamplerScript::clearSamples(ScriptObject* self)
{
    if (Sampler* sampler = trustedSampler(self))
        sampler->clearSamples();
}

void SamplerScript::sampleInternalAllocs(ScriptObject* self, bool on)
{
    if (Sampler* sampler = trustedSampler(self))
        sampler->setRecordInternalAllocations(on);
}

void SamplerScript::_setSamplerCallback(ScriptObject* self, FunctionObject* callback)
{
    if (Sampler* sampler = trustedSampler(self))
        sampler->setCallback(callback);
}

Atom SamplerScript::getSamples(ScriptObject* self)
{
    Sampler* sampler = samplerOf(self);
    if (!sampler || !sampler->enabled || !sampler->sampleCount || !trusted(self))
        return kUndefinedAtom;
    Toplevel* toplevel = self->toplevel();
    if (!sampler->sampleIteratorVTable)
        sampler->sampleIteratorVTable = newIteratorVTable(toplevel, sizeof(SampleIterator));
    uint32_t count = 0;
    const uint8_t* cursor = sampler->getSamples(count);
    return ClassClosure::createSized<SampleIterator>(sampler->sampleIteratorVTable, self, sampler->bufferGeneration,
                                                     cursor, count)
        ->toAtom();
}

double SamplerScript::getSampleCount(ScriptObject* self)
{
    Sampler* sampler = samplerOf(self);
    return sampler ? static_cast<double>(sampler->sampleCount) : -1;
}

double SamplerScript::getSize(ScriptObject* self, Atom value)
{
    return samplerOf(self) ? atomSize(value) : 0;
}

// ---- Introspection

Atom SamplerScript::getMemberNames(ScriptObject* self, Atom object, bool instanceNames)
{
    Sampler* sampler = trustedSampler(self);
    if (!sampler || !isNonNullObject(object))
        return kUndefinedAtom;
    Toplevel* toplevel = self->toplevel();
    ScriptObject* target = atomToObject(object);
    Traits* traits = target->vtable->traits;
    if (instanceNames && isInstanceOf(object, toplevel->classClass)) {
        VTable* instances = static_cast<ClassClosure*>(target)->ivtable();
        if (instances && instances->traits)
            traits = instances->traits;
    }
    if (!sampler->slotIteratorVTable)
        sampler->slotIteratorVTable = newIteratorVTable(toplevel, sizeof(SlotIterator));
    return ClassClosure::createSized<SlotIterator>(sampler->slotIteratorVTable, traits->getBindings())->toAtom();
}

double SamplerScript::_getInvocationCount(ScriptObject* self, Atom object, QNameObject* qname, uint32_t type)
{
    if (!trustedSampler(self))
        return -1;
    Toplevel* toplevel = self->toplevel();
    AvmCore* core = self->core();
    const Multiname name = qname ? qname->getMultiname() : Multiname();
    ScriptEnv* builtin = toplevel->builtinScriptEnv();
    ScriptObject* target = builtin ? builtin->global() : nullptr;
    if (!isNonNullObject(object)) {
        CodeContext* running = core->currentCodeContext();
        DomainEnv* domain = running ? running->domainEnv() : nullptr;
        const uintptr_t found = domain ? core->domainMgr->lookupScriptEnv(domain, name) : 0;
        if (found == DomainMgr::kAmbiguous)
            toplevel->throwReferenceErrorForName(kAmbiguousBinding, &name);
        if (found)
            target = reinterpret_cast<ScriptEnv*>(found)->initializedGlobal();
    } else {
        target = atomToObject(object);
        if (!qname && isInstanceOf(object, toplevel->classClass)) {
            VTable* instances = static_cast<ClassClosure*>(target)->ivtable();
            MethodEnv* init = instances ? instances->initEnvironment.value() : nullptr;
            return countOrMinusOne(init);
        }
    }
    if (!target || !qname)
        return -1;
    for (VTable* v = target->vtable; v; v = v->baseVTable) {
        const uint32_t binding = toplevel->getBinding(v->traits, &name);
        const uint32_t id = bindingIndex(binding);
        switch (bindingKind(binding)) {
        case kBindMethod:
            return countOrMinusOne(v->methodEnv(id));
        case kBindVar:
        case kBindConst: {
            if (v != target->vtable)
                return -1;
            const Atom value = target->getSlotAtom(id);
            return isNonNullObject(value) ? countOrMinusOne(atomToObject(value)->callMethodEnv()) : -1;
        }
        case kBindGetter:
        case kBindSetter:
        case kBindGetSet:
            if (type == kGetter && bindingHasGetter(binding))
                return countOrMinusOne(v->methodEnv(id));
            if (type == kSetter && bindingHasSetter(binding))
                return countOrMinusOne(v->methodEnv(id + 1));
            return -1;
        case kBindNone: {
            const Atom value = target->getAtomProperty(name.getName()->toAtom());
            if (isNonNullObject(value))
                return countOrMinusOne(atomToObject(value)->callMethodEnv());
            continue;
        }
        default:
            return -1;
        }
    }
    return -1;
}

bool SamplerScript::isGetterSetter(ScriptObject* self, Atom object, QNameObject* qname)
{
    if (!samplerOf(self))
        return false;
    Toplevel* toplevel = self->toplevel();
    if (!isNonNullObject(object))
        ErrorClass::throwError(toplevel->argumentErrorClass(), kInvalidArgument,
                               self->core()->internConstantCString("object"));
    if (!qname)
        ErrorClass::throwError(toplevel->argumentErrorClass(), kInvalidArgument);
    const Multiname& name = qname->getMultiname();
    for (VTable* v = atomToObject(object)->vtable; v; v = v->baseVTable) {
        const uint32_t binding = toplevel->getBinding(v->traits, &name);
        if (bindingKind(binding) == kBindNone)
            continue;
        const uint32_t kind = bindingKind(binding);
        return kind == kBindGetter || kind == kBindSetter || kind == kBindGetSet;
    }
    return false;
}

ArrayObject* SamplerScript::getLexicalScopes(ScriptObject* self, FunctionObject* function)
{
    if (!trustedSampler(self) || !function)
        return nullptr;
    MethodEnv* env = function->callMethodEnv();
    ScopeChain* scope = env ? env->scope() : nullptr;
    const uint32_t size = scope ? scope->getSize() : 0;
    if (!size)
        return nullptr;
    ArrayObject* scopes = static_cast<ArrayClass*>(self->toplevel()->arrayClass.value())->newArray(size);
    // Innermost first: the chain holds the outermost at index 0.
    for (uint32_t i = size; i-- > 0;) {
        const Atom value = scope->getScope(i);
        scopes->push(&value, 1);
    }
    return scopes;
}

Atom SamplerScript::getSavedThis(ScriptObject* self, FunctionObject* function)
{
    if (!trustedSampler(self) || !function || !function->isMethodClosure())
        return kUndefinedAtom;
    return static_cast<MethodClosure*>(function)->receiver();
}

String* SamplerScript::getMasterString(ScriptObject* self, String* value)
{
    if (!trustedSampler(self) || !value)
        return nullptr;
    return value->getMaster();
}

}  // namespace tolvane
