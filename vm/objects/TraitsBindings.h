// The bindings of one Traits level: (name, namespace) to binding word for
// what this level adds or rebinds (lookups walk the base levels for the
// rest), and, in the typed form, the slot descriptors and the method table
// of the whole hierarchy.
//
// Binding word: the kind in the low three bits, an index above them.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/objects/QCachedItem.h"
#include "vm/objects/SlotLayout.h"

#include <cstdint>

namespace tolvane {

class MethodInfo;
class Multiname;
class Namespace;
class QualifiedNameTable;
class String;
class Traits;

enum BindingKind : uint32_t {
    kBindNone = 0,
    kBindMethod = 1,
    kBindVar = 2,
    kBindConst = 3,
    // No Traits produces this kind: a read gives undefined, a write does
    // nothing.
    kBindUnused = 4,
    kBindGetter = 5,
    kBindSetter = 6,
    kBindGetSet = 7,
};

constexpr uint32_t kBindingKindMask = 7;
constexpr uint32_t kBindingAmbiguous = 0xFFFFFFFF;

constexpr uint32_t bindingKind(uint32_t binding)
{
    return binding & kBindingKindMask;
}
constexpr uint32_t bindingIndex(uint32_t binding)
{
    return binding >> 3;
}
constexpr uint32_t makeBinding(uint32_t index, uint32_t kind)
{
    return index << 3 | kind;
}
constexpr bool bindingHasGetter(uint32_t binding)
{
    return (bindingKind(binding) & kBindGetter) == kBindGetter;
}
constexpr bool bindingHasSetter(uint32_t binding)
{
    return (bindingKind(binding) & kBindSetter) == kBindSetter;
}

// A slot: its declared type and its storage word, (offset / 4) << 3 | kind;
// a storage word below 8 has no offset yet.
struct SlotDescriptor {
    Traits* type;
    uint32_t storage;

    uint32_t offset() const { return offsetOf(storage); }
    SlotStorageKind kind() const { return kindOf(storage); }
    // The same, of a storage word alone.
    static uint32_t offsetOf(uint32_t storage) { return (storage >> 3) * 4; }
    static SlotStorageKind kindOf(uint32_t storage) { return static_cast<SlotStorageKind>(storage & 7); }
    bool hasOffset() const { return storage >= 8; }
};

class TraitsBindings final : public QCachedItem, public Krgc::GCObject {
public:
    static uint32_t storageWord(uint32_t offset, SlotStorageKind kind) { return (offset / 4) << 3 | kind; }

    Traits* owner() const { return m_owner; }
    TraitsBindings* base() const { return m_base; }
    QualifiedNameTable* table() const { return m_bindings; }
    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return m_methodCount; }
    uint32_t slotAreaSize() const { return m_slotAreaSize; }
    bool typesValid() const { return m_typesValid; }

    // Typed form only.
    const SlotDescriptor& slot(uint32_t index) const { return slots()[index]; }
    MethodInfo* method(uint32_t id) const { return methods()[id]; }

    // The first non-zero binding of (name, ns) in this level and its bases.
    uint32_t findBinding(String* name, Namespace* ns) const;
    // The binding of this level's own table, 0 when absent.
    uint32_t ownBinding(String* name, Namespace* ns) const;
    // The binding of a multiname and the Traits that declares it (the most
    // base class that still has it under its protected namespace).
    uint32_t findBindingAndDeclarer(const Multiname& m, Traits*& declarer) const;

private:
    friend class Traits;
    friend class TraitsBindingsBuilder;

    TraitsBindings() = default;
    static TraitsBindings* create(Krgc::GC* gc, Traits* owner, TraitsBindings* base, QualifiedNameTable* table,
                                  uint32_t slotCount, uint32_t methodCount, bool typed);

    SlotDescriptor* slots() const { return reinterpret_cast<SlotDescriptor*>(const_cast<TraitsBindings*>(this) + 1); }
    MethodInfo** methods() const { return reinterpret_cast<MethodInfo**>(slots() + m_slotCount); }
    void setMethod(uint32_t id, MethodInfo* method);
    void setSlotType(uint32_t index, Traits* type);

    Krgc::WriteBarrier<Traits*> m_owner;
    Krgc::WriteBarrier<TraitsBindings*> m_base;
    Krgc::WriteBarrier<QualifiedNameTable*> m_bindings;
    uint32_t m_slotCount = 0;
    uint32_t m_methodCount = 0;
    uint32_t m_slotAreaSize = 0;
    uint32_t m_typesValid = 0;
};

static_assert(sizeof(SlotDescriptor) == 2 * sizeof(void*), "a slot descriptor is two words");
static_assert(sizeof(TraitsBindings) % alignof(SlotDescriptor) == 0, "the tables follow the header");

}  // namespace tolvane

namespace tolvane {

// Whether declared slot ids are honoured for a level of t over base: every
// level of base that has slots, walking towards the root until a level
// without slots, belongs to t's pool.
bool slotIdsHonoured(const Traits* t, const TraitsBindings* base);

// The size of a bindings record (header and typed tables), aborting as too
// large when it does not fit in 32 bits.
size_t bindingsRecordSize(uint32_t slotCount, uint32_t methodCount, bool typed);

}  // namespace tolvane
