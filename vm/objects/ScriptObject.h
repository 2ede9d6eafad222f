// The base of every ActionScript object: plain objects, class objects,
// functions, bound methods, errors, arrays, vectors and every API instance.
//
// Layout (ObjectLayout.h): the header of four words (the virtual-table
// pointer, the composite reference-count word, the VTable and the delegate,
// the next object of the prototype chain), then the native fields of
// subclasses, the typed slots the Traits lay out (SlotLayout.h), and for
// dynamic classes the dynamic property table at the Traits' dynamic-table
// offset: an inline AtomHashtable set up on first use, or, for Traits with
// the heap-table flag, a pointer to a HeapHashtable the class creates.
//
// Dynamic property keys are interned strings, except that a name spelling a
// canonical decimal integer below 2^28 is the integer Atom of its value, so
// that the name "7" and the index 7 are one property. Bit 0 of a stored key
// marks a property that enumeration skips.
//
// The virtual operations below read, write, delete, test and enumerate the
// dynamic properties of the object and its prototype chain, convert the
// object to a primitive, and call or construct it. Declared properties
// (slots, methods, accessors) are bound through the Traits by the toplevel's
// late-bound operations before these are reached.
#pragma once

#include "vm/core/ScriptObjectBase.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomHashtable.h"

#include <cstdint>
#include <cstring>

namespace tolvane {

class AvmCore;
class ClassClosure;
class CodeContext;
class GlobalMemoryProvider;
class HeapHashtable;
class MethodEnv;
class Multiname;
class PrintWriter;
class String;
class Toplevel;

class ScriptObject : public ScriptObjectBase {
public:
    // The memory comes zeroed from the allocator; the delegate is counted.
    // Inline: every creation of a script object comes through here, and
    // its common path is a few stores.
    ScriptObject(VTable* vt, ScriptObject* proto) : ScriptObject(Krgc::GC::GetGC(this), vt, proto) {}
    // The same with the collector of the memory, which the creator knows:
    // the object's address is not looked up again.
    ScriptObject(Krgc::GC* gc, VTable* vt, ScriptObject* proto)
        : ScriptObjectBase(EnteredByDerived{}),
          objectFlags(0),
          vtable(vt),
          delegate(Krgc::WriteBarrierRC<ScriptObject*>::StoredByInitNew{})
    {
        enterZeroCountTable(gc);
        // The delegate field holds nothing to release: one store, the count
        // of the delegate, and the barrier only while the collector marks
        // (a null delegate, which a maker may pass as a constant, is the
        // store alone: it gives the marker nothing to see).
        if (proto)
            delegate.initNew(gc, this, proto);
        else
            std::memset(static_cast<void*>(&delegate), 0, sizeof(delegate));
        // A sampler is attached to the collector whenever the core has one:
        // its flag spares the walk to the core while nothing is sampled.
        if (Krgc::HeapSampler* sampler = gc->sampler(); sampler && sampler->sampling) [[unlikely]]
            recordCreation(vt);
    }
    // For a maker of a final native class of kSize bytes that checked its
    // instance Traits with fitsSealedTeardown: the object is marked so that
    // its destructor's tearDownAsSealed<kSize> takes the run of stores
    // without asking the Traits again. The memory is the allocator's zeroed
    // item, whose delegate word the last teardown left zero, and the
    // delegate is null: the word is not stored. The class's flags word is
    // stored whole (a freed item may keep a former object's).
    struct SealedLayoutChecked {};
    ScriptObject(Krgc::GC* gc, VTable* vt, SealedLayoutChecked)
        : ScriptObjectBase(EnteredByDerived{}),
          objectFlags(kSealedLayout),
          vtable(vt),
          delegate(Krgc::WriteBarrierRC<ScriptObject*>::StoredByInitNew{})
    {
        enterZeroCountTable(gc);
        if (Krgc::HeapSampler* sampler = gc->sampler(); sampler && sampler->sampling) [[unlikely]]
            recordCreation(vt);
    }
    // Inline (below): a flattened subclass destructor and the reap's delete
    // of it are then one body, with no call into the base teardown.
    ~ScriptObject() override;

    // Whether a maker marked the object with SealedLayoutChecked.
    bool sealedLayoutChecked() const { return objectFlags & kSealedLayout; }
    // Whether instances of traits may take the run of stores of
    // tearDownAsSealed<size>: Traits that lay out a native object of size
    // bytes and nothing more (no slot past it, no table), torn down by one
    // run. A maker that found this true may construct with
    // SealedLayoutChecked.
    static bool fitsSealedTeardown(const Traits* traits, uint32_t size)
    {
        return traits->teardown() == Traits::kTeardownRun && traits->instanceSize() == size;
    }

    // A plain object of an instance VTable: the header and the instance
    // Traits' extra size, zeroed, scanned, finalised and counted.
    static ScriptObject* create(VTable* ivtable, ScriptObject* delegate);

    // ---- Accessors
    Traits* traits() const override { return vtable->traits; }
    Toplevel* toplevel() const { return vtable->toplevel; }
    AvmCore* core() const { return vtable->traits->core(); }
    ScriptObject* getDelegate() const { return delegate; }
    void setDelegate(ScriptObject* object) { delegate = object; }
    bool isDynamic() const { return vtable->traits->hasFlag(Traits::kDynamic); }

    // ---- The dynamic read by Atom name (names are interned string Atoms).
    // Not virtual, so that a read of a plain object is one inline probe of
    // its own table: a C++ class with reads of its own overrides
    // getAtomPropertyVirtual and marks its objects (useClassReads) in its
    // constructor. The script VTable cannot say which reads apply, since
    // objects of different C++ classes may share one.
    Atom getAtomProperty(Atom name)
    {
        if (objectFlags & kClassReads) [[unlikely]]
            return getAtomPropertyVirtual(name);
        return getPlainAtomProperty(name);
    }

    // ---- Virtual operations, in slot order (after the destructors, toAtom
    // and bytesUsed of the bases)

    uint64_t bytesUsed() const override;
    // TypeError 1016 naming the object's type.
    virtual Atom getDescendants(const Multiname* name);
    // argv[0] becomes this object; argc arguments follow it.
    virtual Atom callProperty(const Multiname* name, int32_t argc, Atom* argv);
    virtual Atom constructProperty(const Multiname* name, int32_t argc, Atom* argv);
    // The read of getAtomProperty for objects marked by useClassReads; by
    // default the plain read.
    virtual Atom getAtomPropertyVirtual(Atom name);
    // Searches protochain and its delegates; nothing found raises
    // ReferenceError 1069 naming origObjTraits.
    virtual Atom getAtomPropertyFromProtoChain(Atom name, ScriptObject* protochain, Traits* origObjTraits);
    virtual void setAtomProperty(Atom name, Atom value);
    virtual bool deleteAtomProperty(Atom name);
    virtual bool hasAtomProperty(Atom name);
    virtual bool getAtomPropertyIsEnumerable(Atom name);
    virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);
    virtual Atom getMultinameProperty(const Multiname* name);
    virtual void setMultinameProperty(const Multiname* name, Atom value);
    virtual bool deleteMultinameProperty(const Multiname* name);
    virtual bool hasMultinameProperty(const Multiname* name);
    virtual Atom getUintProperty(uint32_t index);
    virtual void setUintProperty(uint32_t index, Atom value);
    virtual bool deleteUintProperty(uint32_t index);
    virtual bool hasUintProperty(uint32_t index);
    // "valueOf" first, then "toString"; TypeError 1050 when neither gives
    // a primitive.
    Atom defaultValueNumberHint() override;
    // "toString" first, then "valueOf"; the primitive as a string.
    String* defaultValueStringHint() override;
    // TypeError 1006.
    virtual Atom call(int32_t argc, Atom* argv);
    // TypeError 1007.
    Atom construct(int32_t argc, Atom* argv) override;
    // Enumeration of the own dynamic properties: start with index 0;
    // nextNameIndex gives the next index, 0 at the end.
    virtual Atom nextName(int32_t index);
    virtual Atom nextValue(int32_t index);
    virtual int32_t nextNameIndex(int32_t index);
    // TypeError 1127.
    virtual Atom applyTypeArgs(int32_t argc, Atom* argv);
    virtual bool isMethodClosure() const { return false; }
    // Called on a class object: one new instance of the instance VTable's
    // type with prototype as its delegate.
    virtual ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype);
    // "[object " + the Traits' name + "]" ("null" for a Traits without one).
    virtual String* typeTagString();
    virtual CodeContext* functionCodeContext() const { return nullptr; }
    virtual GlobalMemoryProvider* asGlobalMemoryProvider() { return nullptr; }
    // The Traits' printed name, or "{}", then "@" and the object's Atom in
    // lower-case hexadecimal.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;
    virtual MethodEnv* callMethodEnv() { return nullptr; }

    // ---- Slots

    // The value of slot index boxed as an Atom.
    Atom getSlotAtom(uint32_t index);
    // Coerces value to the slot's declared type and stores it; a value of the
    // wrong type raises TypeError 1034 and the slot keeps its old value.
    void storeSlotFromAtom(uint32_t index, Atom value);
    // The address of a slot's storage.
    void* slotAddress(const SlotDescriptor& slot) { return reinterpret_cast<char*>(this) + slot.offset(); }

    // ---- Dynamic properties

    // The object's dynamic table (inline, set up on first use, or the heap
    // table's). Only for Traits with a table.
    AtomHashtable* dynamicTable()
    {
        const Traits* t = vtable->traits;
        char* at = reinterpret_cast<char*>(this) + t->dynamicTableOffset();
        if (t->hasFlag(Traits::kHeapTable)) [[unlikely]]
            return heapTableAt(at);
        auto* table = reinterpret_cast<AtomHashtable*>(at);
        return table->capacity() ? table : setUpTable(table);
    }

    // The dynamic table when it has been set up (null before its first use,
    // which a reader need not cause). Only for Traits with a table.
    const AtomHashtable* dynamicTableIfSetUp()
    {
        const Traits* t = vtable->traits;
        char* at = reinterpret_cast<char*>(this) + t->dynamicTableOffset();
        if (t->hasFlag(Traits::kHeapTable)) [[unlikely]]
            return heapTableAt(at);
        const auto* table = reinterpret_cast<const AtomHashtable*>(at);
        return table->capacity() ? table : nullptr;
    }
    // The dynamic table, set up (or grown once) with room for pairs more
    // stores before it grows: for a reader about to store that many members.
    // Error 1000 for a room past the table's limit.
    AtomHashtable* dynamicTableWithRoom(uint32_t pairs);
    // The growth test and store of a key into the own table (Error 1000 for
    // a growth past the table's limit, the table unchanged). The key went
    // through keyOf; nothing else (traits, setters, seals) is asked.
    void storeDynamic(Atom key, Atom value);

    // The key of a name: the integer Atom of a canonical decimal integer
    // below 2^28, else the name itself.
    static Atom keyOf(Atom name)
    {
        if (!isStringAtom(name) || atomIsNull(name))
            return name;
        const Atom key = static_cast<String*>(atomPointer(name))->integerKeyAtom();
        return key ? key : name;
    }

    // ---- Fields after the reference-count word
    // Bits of the C++ class's behaviour (kClassReads). The word fills the
    // padding after the reference-count word, so the header stays four
    // words, and teardown leaves it alone along with that word.
    uint32_t objectFlags;
    VTable* vtable;
    Krgc::WriteBarrierRC<ScriptObject*> delegate;

    // The bits of objectFlags above the class bits: the object's serial
    // number as a receiver of bound methods, 0 until its first bound method
    // is made (MethodClosureCache starts the object's entries there).
    static constexpr uint32_t kBoundSerialShift = 2;
    static constexpr uint32_t kMaxBoundSerial = UINT32_MAX >> kBoundSerialShift;
    uint32_t boundSerial() const { return objectFlags >> kBoundSerialShift; }
    void setBoundSerial(uint32_t serial)
    {
        objectFlags = (objectFlags & ((1u << kBoundSerialShift) - 1)) | (serial << kBoundSerialShift);
    }

private:
    // Records this object's creation with the core's sampler while it
    // samples (with its VTable as its type).
    void recordCreation(VTable* vt);
    // Records this object's deletion with the core's sampler, when it has
    // one (the object lies within the span of the recorded objects).
    [[gnu::noinline]] void recordDestruction();
    // A recorded object's deletion is recorded as it goes. The collector's
    // sampler is asked first: it is attached only while the core and its
    // sampler live (the collector's own teardown finalises objects whose
    // core is gone), and the span of its records spares the walk to the
    // core's sampler for every object outside.
    void recordDestructionIfRecorded()
    {
        if (Krgc::HeapSampler* attached = Krgc::GC::GetGC(this)->sampler();
            attached && attached->recordedSpan.mayHold(reinterpret_cast<uintptr_t>(this))) [[unlikely]]
            recordDestruction();
    }

protected:
    // For the destructor of a final native class of kSize bytes that has
    // released and cleared its own counted fields. When the Traits lay out
    // that native object and nothing more (no slot past it, no table), the
    // teardown is a run of stores of a known size; any other layout (Traits
    // that lay out more, with fields of their own to release) takes the
    // Traits' full teardown. Either way the VTable and every byte after the
    // header are zero after it, the delegate alone kept: the base
    // destructor finds the VTable gone and only releases and clears the
    // delegate, and the fields' own destructors find nothing to release.
    template <uint32_t kSize>
    [[gnu::always_inline]] void tearDownAsSealed()
    {
        tearDownAsSealed<kSize>([] {});
    }
    // The same for a destructor that released its own counted fields without
    // clearing them: the run of stores clears them with the rest, and
    // beforeFullTeardown (which clears them) runs only before the Traits'
    // full teardown, which must not find them to release again.
    template <uint32_t kSize, class BeforeFullTeardown>
    [[gnu::always_inline]] void tearDownAsSealed(const BeforeFullTeardown& beforeFullTeardown)
    {
        static_assert(kSize >= sizeof(ScriptObject) && kSize % sizeof(void*) == 0);
        static_assert(ObjectLayout::kPreservedHeaderSize + sizeof(VTable*) + sizeof(delegate) == sizeof(ScriptObject),
                      "the VTable and the delegate are the header's last two words");
        recordDestructionIfRecorded();
        auto* bytes = reinterpret_cast<char*>(this);
        // A maker that checked the Traits marked the object; any other
        // object's Traits are asked here.
        if ((objectFlags & kSealedLayout) || fitsSealedTeardown(vtable->traits, kSize)) [[likely]] {
            // The flags word too: a counted item goes back to its allocator
            // as the destructors leave it, and the next object made there
            // finds no mark of this one.
            objectFlags = 0;
            std::memset(bytes + ObjectLayout::kPreservedHeaderSize, 0, sizeof(VTable*));
            std::memset(bytes + sizeof(ScriptObject), 0, kSize - sizeof(ScriptObject));
        } else {
            beforeFullTeardown();
            ScriptObject* proto = delegate;
            vtable->traits->destroyInstance(this);
            std::memcpy(static_cast<void*>(&delegate), &proto, sizeof proto);
        }
#if !KRGC_DEBUG_CHECKS
        if (vtable != nullptr)
            __builtin_unreachable();
#endif
    }

    enum ObjectFlag : uint32_t {
        // getAtomProperty calls getAtomPropertyVirtual.
        kClassReads = 1,
        // The maker found the Traits fit for tearDownAsSealed's run of
        // stores (SealedLayoutChecked).
        kSealedLayout = 2,
    };
    static_assert(kClassReads < (1u << kBoundSerialShift) && kSealedLayout < (1u << kBoundSerialShift),
                  "the class bits lie below the serial");
    // Called by the constructor of a class that overrides
    // getAtomPropertyVirtual: getAtomProperty then reaches the override.
    void useClassReads() { objectFlags |= kClassReads; }

    // The read of a plain object. The common case first, with nothing to
    // convert or set up: a dynamic object whose inline table is in use, its
    // offset kept in the VTable by the general path. Every key of the table
    // went through keyOf as it was stored, so a stored key equal to the name
    // is the name's key: the name is probed for as it stands, and a hit is
    // the answer before the name is looked at. On a miss, a name that is its
    // own key (any non-String Atom, or a String already known to spell no
    // integer key) goes on along the delegates with the same key; any other
    // name takes the general path, which converts it.
    Atom getPlainAtomProperty(Atom name)
    {
        if (const uint32_t offset = vtable->inlineTableOffset) [[likely]] {
            const auto* table = reinterpret_cast<const AtomHashtable*>(reinterpret_cast<const char*>(this) + offset);
            if (const Atom value = table->findMarkedValue(name)) [[likely]]
                return value;
            return getAtomPropertyAfterInlineMiss(name, table);
        }
        return getAtomPropertyByKey(name);
    }

    // ReferenceError 1069 or 1056 for an Atom name: its text in the public
    // namespace of the newest API version, on traits.
    [[noreturn]] void throwForAtomName(int32_t id, Atom name, Traits* traits) const;

private:
    // The value of key in the table of the first object from start along the
    // delegates that has it, or 0.
    static Atom findInChain(ScriptObject* start, Atom key)
    {
        for (ScriptObject* object = start; object; object = object->delegate) {
            if (!object->vtable->traits->dynamicTableOffset())
                continue;
            if (const Atom value = object->dynamicTable()->findValue(key))
                return value;
        }
        return 0;
    }
    // getPlainAtomProperty's rest once the inline table lacks the name as
    // it stands: the delegates' tables with the same key when the name is
    // its own key and the table is in use, else the general path. This and
    // the next are kept out of line so that the hit path saves no registers.
    [[gnu::noinline]] Atom getAtomPropertyAfterInlineMiss(Atom name, const AtomHashtable* table);
    // getAtomProperty in general: the name converted to its key, the own
    // table set up when it has not been, then the delegates.
    [[gnu::noinline]] Atom getAtomPropertyByKey(Atom name);
    // The slow steps of dynamicTable: the first set-up of an inline table,
    // and the table of a heap table.
    AtomHashtable* setUpTable(AtomHashtable* table);
    static AtomHashtable* heapTableAt(char* at);
    // "valueOf" or "toString" called through the object's bindings.
    Atom callConversion(String* methodName);
};

static_assert(sizeof(ScriptObject) == ObjectLayout::kScriptObjectSize, "the header is four words");

// Flattened: the reap's delete runs the teardown and the free as one body.
[[gnu::flatten]] inline ScriptObject::~ScriptObject()
{
    // The Traits zero the header after the reference-count word along with
    // the rest: the delegate is read first and released afterwards.
    ScriptObject* proto = delegate;
    if (vtable) [[likely]] {
        recordDestructionIfRecorded();
        vtable->traits->destroyInstance(this);
    } else {
        // A sealed subclass tore the rest down (tearDownAsSealed).
        std::memset(static_cast<void*>(&delegate), 0, sizeof(delegate));
    }
    Krgc::decrementCounted(reinterpret_cast<uintptr_t>(proto));
    // The teardown zeroed the delegate field along with the rest of the
    // header after the reference-count word, and nothing stores to a dying
    // object: the field's own destructor has nothing to release, and need
    // not read the field again to find that (checked builds still do).
#if !KRGC_DEBUG_CHECKS
    if (delegate.value() != nullptr)
        __builtin_unreachable();
#endif
}

// The object of a non-null object Atom.
inline ScriptObject* atomToObject(Atom a)
{
    return static_cast<ScriptObject*>(atomToScriptObject(a));
}

// A non-null object Atom.
constexpr bool isNonNullObject(Atom a)
{
    return isObjectAtom(a) && !atomIsNull(a);
}

// The three creation hooks of a VTable. The default hook gives the class
// Object's prototype when it has none, creates through the class's
// createInstance and then installs the plain or the class hook; the plain
// hook makes a plain object without a virtual call; the class hook calls
// createInstance.
ScriptObject* defaultCreateInstanceHook(ClassClosure* cls, VTable* ivtable);
ScriptObject* plainCreateInstanceHook(ClassClosure* cls, VTable* ivtable);
ScriptObject* classCreateInstanceHook(ClassClosure* cls, VTable* ivtable);

}  // namespace tolvane
