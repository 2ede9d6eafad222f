// The static description of one kind of scope object: the instances of a
// class, a class object, a script's global object, a method's activation, a
// catch scope, an interface, or one of the singleton types (null, void).
//
// A Traits is created unresolved when its ABC record is read and resolved
// once, before its first instance: resolution builds its typed bindings,
// lays its slots out, fixes the instance size and checks the overrides. The
// bindings and metadata tables are derived on demand and held only through
// weak references; the core's lookup caches keep the recent ones alive.
//
// Supertypes: the first eight class levels are kept by position in
// primaryTypes, so that the subtype test against a shallow class is one load
// and one comparison; interfaces and deeper classes are in a shared
// zero-terminated secondary list, with one positive and one negative cache.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/TraitsBase.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ObjectLayout.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class AvmCore;
class MethodInfo;
class Namespace;
class PoolObject;
class PrintWriter;
class ScopeTypeChain;
class String;
class Toplevel;
class TraitsBindings;
class TraitsMetadata;
struct NativeClassEntry;

class Traits;

// Receives the slots whose initial value is not their type's zero value.
class InitVisitor {
public:
    virtual ~InitVisitor() = default;
    virtual void visitSlot(Atom value, uint32_t slotIndex, Traits* slotType) = 0;
};

class Traits final : public TraitsBase, public Krgc::GCObject {
public:
    enum Kind : uint8_t {
        kInstance = 0,
        kClass = 1,
        kScript = 2,
        kCatch = 3,
        kActivation = 4,
        kSingleton = 5,
        kRuntime = 6,
        kInterface = 7,
    };
    enum Flag : uint8_t {
        kDynamic = 0x01,
        kResolved = 0x02,
        kFinal = 0x04,
        kVerifierMark = 0x08,
        kHeapTable = 0x10,
        kNativeClassFlag = 0x20,
        kOwnInterfaces = 0x40,
    };
    // Primary supertype entries; supertypePosition takes kPrimaryDepth for
    // "the positive cache".
    static constexpr uint8_t kPrimaryDepth = 8;
    static constexpr uint8_t kCachePosition = kPrimaryDepth;
    // The negative cache stores a Traits with this bit inverted: a
    // non-canonical address on x86-64, so it never reads as a reference.
    static constexpr uintptr_t kNegativeCacheBit = uintptr_t{1} << 63;
    // The builtin code of every Traits that is no builtin type.
    static constexpr uint8_t kNoBuiltinCode = kBuiltinNone;

    // The builtin code of a type: kBuiltinAny for the untyped `*` (no
    // Traits), kBuiltinNone for a Traits of no builtin type.
    static BuiltinType builtinCodeOf(const Traits* type)
    {
        return type ? static_cast<BuiltinType>(type->m_builtinCode) : kBuiltinAny;
    }

    // An unresolved Traits.
    static Traits* newTraits(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t slotsOffset,
                             const uint8_t* traitsPos, Kind kind);
    // The resolved Traits of a catch scope: one variable slot named name,
    // typed by the exception entry's type name at traitsPos.
    static Traits* newCatchTraits(Toplevel* toplevel, PoolObject* pool, const uint8_t* traitsPos, String* name,
                                  Namespace* ns);

    // ---- The core's view
    BuiltinType builtinType() const override { return static_cast<BuiltinType>(m_builtinCode); }
    bool isSubtypeOf(const TraitsBase* t) const override;
    String* name() const override { return m_name; }
    Namespace* ns() const override { return m_ns; }
    const TraitsBase* base() const override { return m_base; }
    const TraitsBase* instanceTraits() const override { return m_itraits; }

    // ---- Subtypes
    // Whether this is t, derives from t or implements t (t not null).
    bool subtypeOf(const Traits* t) const
    {
        if (supertypeField(t->m_supertypePosition) == t)
            return true;
        if (t->m_supertypePosition != kCachePosition)
            return false;
        if (m_supertypeNegCache == encodeNegative(t))
            return false;
        return t == this || hasSecondarySupertype(t);
    }
    bool hasSecondarySupertype(const Traits* t) const;
    Traits* primaryType(uint32_t index) const { return m_primaryTypes[index]; }
    Traits* const* secondaryTypes() const { return m_secondaryTypes; }
    uint8_t supertypePosition() const { return m_supertypePosition; }
    Traits* supertypeCache() const { return m_supertypeCache; }
    // The negative cache's word: the Traits last proven no supertype, with
    // kNegativeCacheBit inverted.
    uintptr_t supertypeNegCache() const { return m_supertypeNegCache; }

    // ---- Derived tables
    // The live bindings, or rebuildBindings.
    TraitsBindings* getBindings();
    // getBindings' slow step: new bindings without toplevel, typed exactly
    // when the Traits is resolved.
    TraitsBindings* rebuildBindings();
    TraitsMetadata* getMetadata();
    TraitsBindings* buildTraitsBindings(Toplevel* toplevel, bool withTypes);
    TraitsBindings* buildBindingsWithoutTypes(Toplevel* toplevel) { return buildTraitsBindings(toplevel, false); }
    TraitsMetadata* buildTraitsMetadata();

    // ---- Resolution
    void checkOverridesInHierarchy(Toplevel* toplevel);
    void resolveSelf(Toplevel* toplevel);
    void genInitBody(Toplevel* toplevel, TraitsBindings* bindings);
    void visitInitBody(InitVisitor& visitor, Toplevel* toplevel, TraitsBindings* bindings);
    // The type a read through the binding yields.
    Traits* readTypeOfBinding(uint32_t binding);
    void initActivations();
    static void initActivationTraits(AvmCore* core, MethodInfo* method);

    // ---- Overrides
    // The base binding a method, getter or setter trait overrides; 0 when it
    // overrides nothing or the override is illegal (then *illegal is set).
    uint32_t findOverriddenBinding(TraitsBindings* baseBindings, Namespace* ns0, String* name, uint8_t tag,
                                   Toplevel* toplevel, bool* illegal = nullptr);
    void checkFinalOverride(MethodInfo* overridden, Toplevel* toplevel);
    static bool checkOverrideSignature(TraitsBindings* bindings, AvmCore* core, MethodInfo* virt, MethodInfo* over);
    static bool checkInterfaceImplementations(TraitsBindings* bindings, AvmCore* core);

    // ---- Instances
    // How destroyInstance takes an instance apart, fixed whenever the layout
    // or the heap-table flag is set: one run of stores over everything after
    // the preserved header (no counted slot word, no table), the same run once
    // the inline table is seen to hold no array, or the full walk.
    enum Teardown : uint8_t {
        kTeardownWalk = 0,
        kTeardownRun = 1,
        kTeardownRunIfTableEmpty = 2,
    };
    // Tears an instance down: its counted slot words released, its dynamic
    // table destroyed, every byte after the preserved header zeroed. An
    // instance with no counted slot word and an inline table that holds no
    // array (a plain object, most short-lived ones) is one run of stores;
    // the others take the full walk.
    [[gnu::always_inline]] void destroyInstance(void* object) const
    {
        // The plain object's case (a table) is tested first: the run alone
        // costs one more test, the walk two.
        const uint8_t teardown = m_teardown;
        auto* bytes = static_cast<uint8_t*>(object);
        if (teardown == kTeardownRunIfTableEmpty) [[likely]] {
            // The table is the last two words of the instance: without an
            // array its destruction is the zeroing of those words.
            uintptr_t atoms;
            std::memcpy(&atoms, bytes + m_dynamicTableOffset, sizeof atoms);
            if (atoms > AtomHashtable::kFlagMask) [[unlikely]] {
                destroyInstanceWalk(object);
                return;
            }
        } else if (teardown != kTeardownRun) [[unlikely]] {
            destroyInstanceWalk(object);
            return;
        }
        constexpr uint32_t kKeep = ObjectLayout::kPreservedHeaderSize;
        zeroTeardownRun(bytes + kKeep, m_instanceSize - kKeep);
    }
    Teardown teardown() const { return static_cast<Teardown>(m_teardown); }

    // ---- Names and printing
    String* qualifiedNameString();
    // The type name ("*" for none).
    static PrintWriter& print(PrintWriter& out, const Traits* traits, bool showNonPublic = false);
    // "Resolved " descriptions of the verbose traces: the kind's text and
    // the name.
    PrintWriter& printDescription(PrintWriter& out) const;
    static const char* kindText(Kind kind);

    // Where the trait list of this Traits begins (null when it has none).
    const uint8_t* traitListPos() const;

    // ---- Fields
    AvmCore* core() const { return m_core; }
    Traits* baseTraits() const { return m_base; }
    PoolObject* pool() const { return m_pool; }
    Traits* itraits() const { return m_itraits; }
    Namespace* protectedNamespace() const { return m_protectedNamespace; }
    MethodInfo* init() const { return m_init; }
    const uint8_t* traitsPos() const { return m_traitsPos; }
    const uint8_t* metadataPos() const { return m_metadataPos; }
    ScopeTypeChain* declaringScope() const { return m_declaringScope; }
    uint16_t nativeSize() const { return m_nativeSize; }
    uint16_t slotsOffset() const { return m_slotsOffset; }
    uint32_t dynamicTableOffset() const { return m_dynamicTableOffset; }
    uint32_t instanceSize() const { return m_instanceSize; }
    // The allocator ScriptObject::create takes for a plain instance, kept
    // once found; null until then, again whenever the layout changes, and
    // for an instance beyond the small sizes.
    Krgc::GCAlloc* plainInstanceAllocator() const { return m_plainInstanceAllocator; }
    void keepPlainInstanceAllocator(Krgc::GCAlloc* allocator) const { m_plainInstanceAllocator = allocator; }
    uint8_t builtinCode() const { return m_builtinCode; }
    Kind kind() const { return static_cast<Kind>(m_kind); }
    uint8_t flags() const { return m_flags; }
    bool hasFlag(Flag flag) const { return m_flags & flag; }
    bool isResolved() const { return hasFlag(kResolved); }
    bool isInterface() const { return m_kind == kInterface; }
    uint8_t bindingCapacityLog2() const { return m_bindingCapacityLog2; }
    uintptr_t slotDestroyInfo() const { return m_slotDestroyInfo; }
    // The storage word of slot index (its offset and kind, as the typed
    // bindings give it). The layout is fixed at resolution and every rebuild
    // of the bindings lays the slots out the same, so resolution keeps the
    // words in a table of their own, held strongly (4 bytes a slot): a slot
    // read needs neither the bindings nor their weak reference, which stays
    // the only hold on the bindings. Before resolution (no table) the words
    // come from the typed bindings, as before.
    uint32_t slotStorageWord(uint32_t index)
    {
        if (const uint32_t* table = m_slotStorage) [[likely]] {
            assert(index < table[0] && "a slot index beyond the Traits' slots");
            return table[1 + index];
        }
        return slotStorageWordFromBindings(index);
    }
    // The table: the slot count, then one storage word a slot; null before
    // resolution and for a Traits without slots.
    const uint32_t* slotStorageTable() const { return m_slotStorage; }
    // Whether bit index of the slot destroy information is set.
    bool slotDestroyBit(uint32_t index) const;
    // Bit 1 of the slot destroy information: some word after the native part
    // holds a counted value. The vector always has that bit.
    bool hasCountedSlotWords() const
    {
        const uintptr_t first = (m_slotDestroyInfo & 1) ? m_slotDestroyInfo
                                                        : *reinterpret_cast<const uintptr_t*>(m_slotDestroyInfo);
        return (first >> 1) & 1;
    }
    void (*nativeCreator() const)() { return m_nativeCreator; }
    const void* aotClassEntry() const { return m_aotClassEntry; }
    Krgc::GCWeakRef* bindingsRef() const { return m_bindingsRef; }
    Krgc::GCWeakRef* metadataRef() const { return m_metadataRef; }
    // The cached qualifiedNameString, null until first asked.
    String* qualifiedName() const { return m_qualifiedName; }

    void setNames(Namespace* ns, String* name);
    void setProtectedNamespace(Namespace* ns) { m_protectedNamespace = ns; }
    void setInit(MethodInfo* init) { m_init = init; }
    void setItraits(Traits* itraits) { m_itraits = itraits; }
    void setMetadataPos(const uint8_t* pos) { m_metadataPos = pos; }
    void setDeclaringScope(ScopeTypeChain* chain) { m_declaringScope = chain; }
    void setBuiltinCode(uint8_t code) { m_builtinCode = code; }
    void setFlag(Flag flag, bool on = true)
    {
        m_flags = on ? (m_flags | flag) : (m_flags & ~flag);
        if (flag == kHeapTable)
            updateTeardown();
    }
    void setNativeCreator(void (*creator)()) { m_nativeCreator = creator; }
    void setAotClassEntry(const void* entry) { m_aotClassEntry = entry; }

private:
    // The teardown of the instances the inline path does not take.
    void destroyInstanceWalk(void* object) const;
    // Zeroes the short runs of a teardown with a few overlapping stores
    // instead of a call.
    [[gnu::always_inline]] static void zeroTeardownRun(uint8_t* p, uint32_t bytes)
    {
        if (bytes >= 32 && bytes <= 64) {
            std::memset(p, 0, 32);
            std::memset(p + bytes - 32, 0, 32);
        } else if (bytes >= 16 && bytes < 32) {
            std::memset(p, 0, 16);
            std::memset(p + bytes - 16, 0, 16);
        } else if (bytes >= 8 && bytes < 16) {
            std::memset(p, 0, 8);
            std::memset(p + bytes - 8, 0, 8);
        } else if (bytes >= 4 && bytes < 8) {
            std::memset(p, 0, 4);
            std::memset(p + bytes - 4, 0, 4);
        } else {
            std::memset(p, 0, bytes);
        }
    }

    friend class TraitsBindings;
    friend class TraitsBindingsBuilder;

    Traits(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t slotsOffset, const uint8_t* traitsPos,
           Kind kind);

    static uintptr_t encodeNegative(const Traits* t) { return reinterpret_cast<uintptr_t>(t) ^ kNegativeCacheBit; }
    const Traits* supertypeField(uint8_t position) const
    {
        return position == kCachePosition ? m_supertypeCache.value() : m_primaryTypes[position].value();
    }
    void initPrimarySupertypes();
    void initSecondarySupertypes();
    uint32_t collectInterfaces(std::vector<Traits*>& list);
    void computeInstanceLayout(TraitsBindings* bindings);
    void buildSlotDestroyInfo(TraitsBindings* bindings, uint32_t counted, uint32_t countedBytes);
    // Chooses m_teardown from the slot destroy information, the table and
    // the heap-table flag.
    void updateTeardown();
    // Whether every slot of the typed bindings ends at or before end.
    static bool slotsFitBefore(const TraitsBindings* bindings, uint32_t end);
    bool checkOverrides(TraitsBindings* bindings);
    void buildSlotStorageTable(TraitsBindings* bindings);
    uint32_t slotStorageWordFromBindings(uint32_t index);

    AvmCore* m_core;
    Krgc::WriteBarrier<Traits*> m_base;
    mutable Krgc::WriteBarrier<Traits*> m_supertypeCache;
    mutable uintptr_t m_supertypeNegCache;
    Krgc::WriteBarrier<Traits*> m_primaryTypes[kPrimaryDepth];
    Traits** m_secondaryTypes = nullptr;
    Krgc::WriteBarrier<PoolObject*> m_pool;
    Krgc::WriteBarrier<Traits*> m_itraits;
    Krgc::WriteBarrierRC<Namespace*> m_ns;
    Krgc::WriteBarrierRC<String*> m_name;
    Krgc::WriteBarrier<Namespace*> m_protectedNamespace;
    Krgc::WriteBarrier<MethodInfo*> m_init;
    void (*m_nativeCreator)() = nullptr;
    const uint8_t* m_traitsPos;
    const uint8_t* m_metadataPos = nullptr;
    // Bit 0 set: the word holds the bits inline; otherwise it points to
    // collector words of bits.
    uintptr_t m_slotDestroyInfo = 0;
    // See slotStorageWord; collector memory without pointers.
    const uint32_t* m_slotStorage = nullptr;
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_bindingsRef;
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_metadataRef;
    Krgc::WriteBarrier<ScopeTypeChain*> m_declaringScope;
    Krgc::WriteBarrierRC<String*> m_qualifiedName;
    uint16_t m_nativeSize;
    uint16_t m_slotsOffset;
    uint32_t m_dynamicTableOffset = 0;
    uint32_t m_instanceSize = 0;
    uint8_t m_builtinCode = kNoBuiltinCode;
    uint8_t m_kind;
    uint8_t m_bindingCapacityLog2 = 0;
    uint8_t m_supertypePosition = 0;
    uint8_t m_flags = 0;
    // A Teardown; the walk until the layout is fixed.
    uint8_t m_teardown = kTeardownWalk;
    const void* m_aotClassEntry = nullptr;
    // Not collected memory: one of the collector's own allocators.
    mutable Krgc::GCAlloc* m_plainInstanceAllocator = nullptr;
};

}  // namespace tolvane
