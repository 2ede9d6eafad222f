// The native side of zinth.sampler: sampling control over the core's sampler,
// the sampler's records turned into script objects (Sample, NewObjectSample,
// DeleteObjectSample, each with its stack of StackFrame objects) one at a
// time by the iterator getSamples answers, the size of a value, and the
// introspection functions (member names, invocation counts, accessors, the
// scopes and receiver a function carries, the master of a substring).
//
// Every function answers its neutral value (undefined, null, -1, 0, false or
// nothing done) when the core has no sampler, and all but getSampleCount,
// getSize and isGetterSetter also to content that is not trusted (sandbox
// types localTrusted, runtime and application); none raises for that.
//
// The sample classes are created without running their ActionScript
// constructors (no script can observe them: the classes are final or, for
// Sample, made only as themselves), and their typed slots are written in
// place. Alone, a sample is made through its class and every counted store
// goes through the collector's barrier; a walk over the buffer makes its
// samples from layouts it found once and stores into the new object without
// the barrier call while the collector is not marking.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/Sampler.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class AvmCore;
class FunctionObject;
class QNameObject;
class String;
class Toplevel;
class TraitsBindings;

// ---- Sample objects

class SampleObject : public ScriptObject {
public:
    SampleObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    // The same in the collector of the memory, which the creator knows.
    SampleObject(Krgc::GC* gc, VTable* vtable, ScriptObject* delegate) : ScriptObject(gc, vtable, delegate) {}
    // Without a delegate, for a maker that checked the layout.
    SampleObject(Krgc::GC* gc, VTable* vtable, SealedLayoutChecked checked) : ScriptObject(gc, vtable, checked) {}

    aot::api::SampleObjectSlots slots;
};

class SampleClass : public ClassClosure {
public:
    explicit SampleClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

class NewObjectSampleObject final : public SampleObject {
public:
    NewObjectSampleObject(VTable* vtable, ScriptObject* delegate) : SampleObject(vtable, delegate) {}
    NewObjectSampleObject(Krgc::GC* gc, VTable* vtable, ScriptObject* delegate) : SampleObject(gc, vtable, delegate)
    {
    }
    // For a maker that found the instance Traits fit for the destructor's
    // run of stores (ScriptObject::fitsSealedTeardown).
    NewObjectSampleObject(Krgc::GC* gc, VTable* vtable, SealedLayoutChecked checked)
        : SampleObject(gc, vtable, checked)
    {
    }
    ~NewObjectSampleObject() override;

    // The allocated object (a script object, string or namespace), or
    // undefined when none was recorded or it was collected before the sample
    // was read.
    Atom get_object();
    // The recorded size; without one, the size of the object value.
    double get_size();

    // Counted: the sample keeps its object alive. Set once, on a sample
    // that holds no object yet. The object is an object, string,
    // namespace or null Atom (so a non-null one is always counted).
    void initObject(Atom object) { writeBarrierAtomInit(Krgc::GC::GetGC(this), this, &m_object, object); }
    void setSize(uint64_t size) { m_size = size; }
    // The object of a sample that holds none yet, stored and counted without
    // the barrier: for a maker that applied the collector's barrier to the
    // new sample once for all its fields. object is an object, string,
    // namespace or null Atom.
    void initObjectBarrierApplied(Atom object)
    {
        m_object = object;
        Krgc::incrementCounted(object);
    }
    // The counted fields a renewal changed: each new referent stored but
    // not yet counted, and the one it replaced (the same when it stayed).
    struct Renewal {
        Atom object;
        Atom oldObject;
        uintptr_t type;
        uintptr_t oldType;
        bool changed() const { return (object ^ oldObject) | (type ^ oldType); }
        // Each new referent counted before the one it replaced is let go.
        void count() const;
    };
    // Makes a sample that its walk found held by nothing else (the walk's
    // count its only one, no stack or root word on it, no weak reference,
    // no stack of frames) the sample of another record, as a new one made
    // from the walk's layout would be: its flags those of a new sample, its
    // fields the record's. The caller counts the answered renewal before
    // anything may reap; kMarkingChecked: the caller found the collector
    // not marking, so the sample needs no barrier.
    template <bool kMarkingChecked>
    Renewal renewForWalk(Krgc::GC* gc, uint64_t time, uint64_t id, uint64_t size, Atom object, ClassClosure* type);

private:
    // Both start as the zeroed memory every sample is made in (no store
    // of the constructor's own).
    Atom m_object;
    uint64_t m_size;

public:
    aot::api::NewObjectSampleObjectSlots newObjectSlots;
};

class NewObjectSampleClass final : public SampleClass {
public:
    explicit NewObjectSampleClass(VTable* cvtable) : SampleClass(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

class DeleteObjectSampleObject final : public SampleObject {
public:
    DeleteObjectSampleObject(VTable* vtable, ScriptObject* delegate) : SampleObject(vtable, delegate) {}
    DeleteObjectSampleObject(Krgc::GC* gc, VTable* vtable, ScriptObject* delegate)
        : SampleObject(gc, vtable, delegate)
    {
    }

    aot::api::DeleteObjectSampleObjectSlots deleteObjectSlots;
};

class DeleteObjectSampleClass final : public SampleClass {
public:
    explicit DeleteObjectSampleClass(VTable* cvtable) : SampleClass(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

class StackFrameObject final : public ScriptObject {
public:
    StackFrameObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    StackFrameObject(Krgc::GC* gc, VTable* vtable, ScriptObject* delegate) : ScriptObject(gc, vtable, delegate) {}

    aot::api::StackFrameObjectSlots slots;
};

class StackFrameClass final : public ClassClosure {
public:
    explicit StackFrameClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

// A sample class as a walk over many samples makes its instances: the class
// object (counted, so that nothing it names goes while it is held) and its
// instance VTable, kept only when an instance is its native object alone.
// The classes are the API's own and their instances sealed: an instance is
// made straight from this, as the class's createInstance would make it.
struct SampleLayout {
    Krgc::WriteBarrierRC<ClassClosure*> cls;
    VTable* ivtable = nullptr;
};

// What a walk over many samples looks up once: the layouts of the sample
// classes of the toplevel, and the class of the last allocation type seen
// (with or without its object). It lives inside a collected object (its
// counted fields find their collector from their page).
struct SampleLookups {
    SampleLayout sample;
    SampleLayout newObjectSample;
    SampleLayout deleteObjectSample;
    SampleLayout stackFrame;
    uintptr_t lastType = 0;
    // Whether the last type was seen with its object (kLastWithObject) or
    // without (kLastWithoutObject); kLastUnknown before the first.
    static constexpr uint8_t kLastUnknown = 0;
    static constexpr uint8_t kLastWithoutObject = 1;
    static constexpr uint8_t kLastWithObject = 2;
    uint8_t lastState = kLastUnknown;
    Krgc::WriteBarrierRC<ClassClosure*> lastClass;
};

// ---- Iterators (no ActionScript class: run-time traits of their own)

// The samples of the sampler's buffer, one object per for-each step. It ends
// when the buffer it was made over is cleared or released (the sampler's
// buffer generation changes) or the core loses its sampler; a for-in loop
// ends at once.
//
// A walk keeps the new-object samples it hands out (counted) for a few
// steps. Every kHeldSamples steps it looks at them: one that nothing else
// refers to (its count is the walk's alone, no word of the stack, the
// registers or a root segment points into it, no weak reference names it)
// is as dead as the zero-count table's reap would find it, and is renewed in
// place as a later step's sample instead of being freed while another is
// made; the others are let go. Nothing is kept or renewed while the
// collector's sampler samples (a new sample's creation is then recorded) or
// the collector finishes, and the walk lets go of all at its end.
class SampleIterator final : public ScriptObject {
public:
    SampleIterator(VTable* vtable, ScriptObject* script, uint64_t bufferId, const uint8_t* cursor, uint32_t count);
    ~SampleIterator() override;

    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    uint32_t remaining() const { return m_count; }
    // The samples kept since the last look, and those found free to renew.
    uint32_t heldSamples() const { return m_heldCount; }
    uint32_t spareSamples() const { return m_spareCount; }

    static constexpr uint32_t kHeldSamples = 256;

private:
    // Whether the buffer it walks is still the sampler's.
    Sampler* liveSampler();
    // Any step: nextValue takes this when its renewal of the last spare
    // does not apply.
    [[gnu::noinline]] Atom nextStep();
    // The end of a renewed step: the renewal counted, and the kept samples
    // let go when the walk is done (the renewal's fields one by one, so that
    // they pass in registers).
    [[gnu::noinline]] Atom finishRenewal(Atom answer, Atom object, Atom oldObject, uintptr_t type, uintptr_t oldType);
    // Keeps a sample just made (counted by the walk), looking at the kept
    // ones first when there is no room.
    void hold(Krgc::GC* gc, NewObjectSampleObject* sample);
    // Sorts the kept samples into spares and those let go.
    [[gnu::noinline]] void sortHeld(Krgc::GC* gc);
    // The next spare still free to renew (a spare a word pointed to at the
    // last look is let go here), or null.
    NewObjectSampleObject* takeSpare();
    // Lets go of every kept sample and spare.
    [[gnu::noinline]] void releaseHeld();

    // The core outlives its objects; the sampler may not (it is asked anew
    // at every step).
    AvmCore* const m_core;
    uint64_t m_bufferId;
    uint32_t m_count;
    const uint8_t* m_cursor;
    Krgc::WriteBarrierRC<ScriptObject*> m_script;
    SampleLookups m_lookups;
    // Each counted once by the walk (the iterator's memory is scanned, so
    // the marker sees them).
    uint32_t m_heldCount = 0;
    uint32_t m_spareCount = 0;
    NewObjectSampleObject* m_held[kHeldSamples];
    NewObjectSampleObject* m_spares[kHeldSamples];
};

// The names of an object's fixed members: one QName per entry of its traits'
// bindings table, then of each base class's table in turn.
class SlotIterator final : public ScriptObject {
public:
    SlotIterator(VTable* vtable, TraitsBindings* bindings);

    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    Krgc::WriteBarrier<TraitsBindings*> m_bindings;
};

// ---- The package's functions

struct SamplerScript {
    // API class indices of the sample classes.
    static constexpr int32_t kStackFrameClassId = 146;
    static constexpr int32_t kSampleClassId = 147;
    static constexpr int32_t kNewObjectSampleClassId = 148;
    static constexpr int32_t kDeleteObjectSampleClassId = 149;

    // Sampling control (trusted content only).
    static void startSampling(ScriptObject* self);
    static void stopSampling(ScriptObject* self);
    static void pauseSampling(ScriptObject* self);
    static void clearSamples(ScriptObject* self);
    static void sampleInternalAllocs(ScriptObject* self, bool on);
    static void _setSamplerCallback(ScriptObject* self, FunctionObject* callback);

    static Atom getSamples(ScriptObject* self);
    static double getSampleCount(ScriptObject* self);
    static double getSize(ScriptObject* self, Atom value);

    // Introspection.
    static Atom getMemberNames(ScriptObject* self, Atom object, bool instanceNames);
    static double _getInvocationCount(ScriptObject* self, Atom object, QNameObject* qname, uint32_t type);
    static bool isGetterSetter(ScriptObject* self, Atom object, QNameObject* qname);
    static ArrayObject* getLexicalScopes(ScriptObject* self, FunctionObject* function);
    static Atom getSavedThis(ScriptObject* self, FunctionObject* function);
    static String* getMasterString(ScriptObject* self, String* value);

    // ---- Building blocks (also used by the iterators)

    // The object of a decoded sample, or null (no sampler, an unknown kind,
    // or the buffer went while the stack was being made).
    // A walk passes its lookups, which are filled on first use.
    static ScriptObject* makeSample(ScriptObject* script, const Sampler::Sample& sample,
                                    SampleLookups* lookups = nullptr);
    // An instance of a sample class by API class index with its time, its
    // ActionScript constructor not run; null for an index of no sample class.
    static SampleObject* newSampleObject(Toplevel* toplevel, int32_t classId, uint64_t time,
                                         SampleLookups* lookups = nullptr);
    // The frames of a sample as an Array of StackFrame objects in the
    // sample's stack slot (left null for no frames); false when the sampler
    // lost its buffer meanwhile.
    static bool setStack(Toplevel* toplevel, const Sampler::Sample& sample, SampleObject* into,
                         SampleLookups* lookups = nullptr);
    // The class of an allocation from its type word.
    static ClassClosure* getType(Toplevel* toplevel, uintptr_t type, Atom object);
    // The bytes a value takes: a heap object's own figure, 8 for a boxed
    // double, 4 for anything else.
    static double atomSize(Atom value);
    // The VTable of an iterator kind, made on first use in the caller's
    // toplevel and kept by the sampler.
    static VTable* newIteratorVTable(Toplevel* toplevel, uint16_t nativeSize);
};

}  // namespace tolvane
