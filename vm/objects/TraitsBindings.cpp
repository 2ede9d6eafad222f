/*
 * Builds the record that maps a class's qualified names to binding words and, when types are
 * wanted, holds its slot descriptors and method pointers. The builder walks the trait list twice.
 * The first pass enters names in the table and settles slot and method counts, which size the
 * record; the second, for typed records, fills in types and methods and places the slots. Both
 * passes must number slots alike, because the second finds its places by those numbers. Interface
 * names are added next, and only a finished record is published on the traits and in the cache.
 */
#include "vm/objects/TraitsBindings.h"

#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/AbcVarint.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QCache.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/TraitReader.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/PrintWriter.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>

namespace tolvane {

namespace {

bool isTraitsVerbose(const PoolObject* pool)
{
    return pool->verboseFlags() & kVerboseTraits;
}

void writeUnsigned(PrintWriter& out, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    out.writeCString(text);
}

void addBinding(QualifiedNameTable* table, String* name, Namespace* ns, uint32_t binding)
{
    if (table->needsGrowthBeforeAdd())
        table->grow();
    table->add(name, ns, binding);
}

// An interface member of kind w is implemented by a binding of kind f.
bool implementsKind(uint32_t w, uint32_t f)
{
    switch (bindingKind(w)) {
    case kBindMethod:
        return bindingKind(f) == kBindMethod;
    case kBindGetter:
    case kBindSetter:
    case kBindGetSet:
        // This is an order test, so it relies on the accessor kinds being numbered from
        // kBindGetter upwards. It accepts either half: a lone getter passes for an interface
        // setter.
        return bindingKind(f) >= kBindGetter;
    default:
        return true;
    }
}

}  // namespace

// ---- The binding name of a trait

// The name a trait binds: ns0 is the namespace lookups use, bindNs the one
// the entry is made under (versioned by the API bits of the name's
// namespaces).
struct TraitName {
    String* name = nullptr;
    Namespace* ns0 = nullptr;
    Namespace* bindNs = nullptr;
};

// Combines the compatibility masks of the given namespaces. A single API bit selects the table
// entry at its position, so bits 0x8 use entry 3; several bits at once, such as 0xA, use entry 0.
// Null members and namespaces without API bits add nothing.
uint32_t apiMaskOfNamespaces(AvmCore* core, Namespace* const* members, uint32_t count)
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bits = members[i] ? members[i]->apiBits() : 0;
        if (!bits || !core->apiCompatibility)
            continue;
        const uint32_t k = std::has_single_bit(bits) ? static_cast<uint32_t>(std::countr_zero(bits)) : 0;
        if (static_cast<int32_t>(k) < core->apiVersionCount)
            mask |= core->apiCompatibility[k];
    }
    return mask;
}

// Gives back an empty TraitName when the name or its first namespace is absent, so callers need
// only test name. With a namespace set, the first member becomes ns0, while all members count
// towards the API mask behind bindNs.
TraitName readTraitName(PoolObject* pool, uint32_t index, Toplevel* toplevel)
{
    AvmCore* core = pool->core();
    Multiname m;
    pool->readQualifiedName(index, m, toplevel);
    TraitName out;
    out.name = m.getName();
    std::vector<Namespace*> members;
    if (m.isNsset()) {
        if (const NamespaceSet* set = m.getNsset()) {
            for (uint32_t i = 0; i < set->count(); ++i)
                members.push_back(set->nsAt(i));
        }
    } else if (m.getNamespace()) {
        members.push_back(m.getNamespace());
    }
    if (members.empty() || !members[0] || !out.name)
        return TraitName{};
    out.ns0 = members[0];
    const uint32_t mask = apiMaskOfNamespaces(core, members.data(), static_cast<uint32_t>(members.size()));
    out.bindNs = core->namespaceForApi(out.ns0, mask);
    return out;
}

// ---- The record

size_t bindingsRecordSize(uint32_t slotCount, uint32_t methodCount, bool typed)
{
    // The sum is kept in 64 bits so that large counts cannot wrap before the comparison with
    // UINT32_MAX. Untyped records get no room for slots or methods, although create still stores
    // both counts in them.
    uint64_t size = sizeof(TraitsBindings);
    if (typed)
        size += uint64_t{slotCount} * sizeof(SlotDescriptor) + uint64_t{methodCount} * sizeof(MethodInfo*);
    if (size > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    return static_cast<size_t>(size);
}

TraitsBindings* TraitsBindings::create(Krgc::GC* gc, Traits* owner, TraitsBindings* base, QualifiedNameTable* table,
                                       uint32_t slotCount, uint32_t methodCount, bool typed)
{
    const size_t size = bindingsRecordSize(slotCount, methodCount, typed);
    // Zeroed memory matters: until the builder fills them, method entries and slot types read as
    // null and slots as having no offset, which layoutSlotsAndMethods tests.
    void* memory = gc->alloc(size, Krgc::GC::kZero | Krgc::GC::kContainsPointers);
    auto* record = ::new (memory) TraitsBindings();
    record->m_owner = owner;
    record->m_base = base;
    record->m_bindings = table;
    record->m_slotCount = slotCount;
    record->m_methodCount = methodCount;
    record->m_typesValid = typed;
    return record;
}

// Valid only on a typed record, as an untyped one has no array behind methods(). The id is not
// checked here, so callers keep it below methodCount().
void TraitsBindings::setMethod(uint32_t id, MethodInfo* method)
{
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &methods()[id], method);
}

void TraitsBindings::setSlotType(uint32_t index, Traits* type)
{
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, &slots()[index].type, type);
}

uint32_t TraitsBindings::ownBinding(String* name, Namespace* ns) const
{
    if (!name || !ns)
        return 0;
    return static_cast<uint32_t>(m_bindings->getValue(Multiname(ns, name)));
}

// The nearest level wins, so a derived binding hides one of the same name further up. Zero means
// that no level binds the name.
uint32_t TraitsBindings::findBinding(String* name, Namespace* ns) const
{
    for (const TraitsBindings* level = this; level; level = level->m_base) {
        if (const uint32_t binding = level->ownBinding(name, ns))
            return binding;
    }
    return 0;
}

// Looks a multiname up level by level and also reports which traits introduced the member.
// Attribute names, runtime names and names lacking a part give 0 and leave declarer null.
uint32_t TraitsBindings::findBindingAndDeclarer(const Multiname& m, Traits*& declarer) const
{
    declarer = nullptr;
    if (m.isAttr() || m.isRuntime() || !m.getName() || (m.isNsset() ? !m.getNsset() : !m.getNamespace()))
        return 0;
    for (const TraitsBindings* level = this; level; level = level->m_base) {
        Namespace* found = nullptr;
        const auto word = static_cast<uint32_t>(level->m_bindings->getWithNamespace(m, found));
        if (!word)
            continue;
        Traits* d = level->m_owner;
        Namespace* n = found;
        // build() copies inherited protected names into each derived table, so a hit there does
        // not prove that the level declared the member. While the base has the same word under its
        // own protected namespace, the search moves up. If B inherits protected m from A, a hit in
        // B's table ends at A. An override that keeps the base's word is also credited to the
        // base; a getter that gains a setter has a different word and stays with the derived
        // class.
        while (n && n == d->protectedNamespace() && d->baseTraits() && d->baseTraits()->protectedNamespace()) {
            Traits* base = d->baseTraits();
            if (base->getBindings()->findBinding(m.getName(), base->protectedNamespace()) != word)
                break;
            d = base;
            n = base->protectedNamespace();
        }
        declarer = d;
        return word;
    }
    return 0;
}

// Decides whether numberSlot may use the ids written in the trait list. A visited level that adds
// slots but belongs to another pool makes the answer false, and slots are then numbered onwards
// from the base.
bool slotIdsHonoured(const Traits* t, const TraitsBindings* base)
{
    for (const TraitsBindings* level = base; level; level = level->base()) {
        // slotCount() includes inherited slots, so a level's own share is the difference: 5 here
        // and 3 in the base leaves 2.
        const uint32_t own = level->slotCount() - (level->base() ? level->base()->slotCount() : 0);
        if (own == 0)
            break;
        if (level->owner()->pool() != t->pool())
            return false;
    }
    return true;
}

// ---- Building

class TraitsBindingsBuilder {
public:
    TraitsBindingsBuilder(Traits* t, Toplevel* toplevel, bool withTypes)
        : m_t(t), m_core(t->core()), m_pool(t->pool()), m_toplevel(toplevel), m_withTypes(withTypes)
    {
    }

    TraitsBindings* build();

private:
    [[noreturn]] void corrupt() const { raiseVerifyError(m_core, m_toplevel, kCorruptABCError); }
    // Returns a slot number that starts at 1; callers subtract 1 to get the index. An honoured id
    // raises the running count to at least that id, and a slot without one takes the next number.
    // From a count of 2, id 5 gives 5, and a following id 0 gives 6.
    uint32_t numberSlot(const TraitEntry& trait, uint32_t& slotCount) const
    {
        if (trait.id && m_honoured) {
            slotCount = std::max(slotCount, trait.id);
            return trait.id;
        }
        return ++slotCount;
    }
    Traits* slotType(const TraitEntry& trait) const
    {
        if (trait.kind == kTraitClass)
            return m_pool->classAt(trait.info);
        return m_pool->resolveTypeByIndex(trait.info, m_toplevel, false);
    }
    TraitsBindings* buildCatch(QualifiedNameTable* table);
    void bindTraitEntries(QualifiedNameTable* table);
    uint32_t layoutSlotsAndMethods(TraitsBindings* record);
    void addInterfaceBindings(TraitsBindings* record, Traits* iface);
    TraitsBindings* finish(TraitsBindings* record);

    Traits* m_t;
    AvmCore* m_core;
    PoolObject* m_pool;
    Toplevel* m_toplevel;
    bool m_withTypes;
    // The base's record; in a typed build it is typed as well, because its slots and methods are
    // copied.
    TraitsBindings* m_base = nullptr;
    bool m_honoured = true;
    // Both counts include what the base contributes, so new indexes continue after the inherited
    // ones.
    uint32_t m_slotCount = 0;
    uint32_t m_methodCount = 0;
    // New slots per storage region as counted by the first pass; layoutSlotsAndMethods compares
    // them with what it laid out.
    uint32_t m_newMachine = 0;
    uint32_t m_newDouble = 0;
};

TraitsBindings* Traits::buildTraitsBindings(Toplevel* toplevel, bool withTypes)
{
    return TraitsBindingsBuilder(this, toplevel, withTypes).build();
}

TraitsBindings* TraitsBindingsBuilder::build()
{
    if (isTraitsVerbose(m_pool))
        Traits::print(m_core->console.writeCString("Generate TraitsBindings for "), m_t).writeCString("\n");
    const uint32_t log2 = m_t->bindingCapacityLog2();
    // The capacity remembered from an earlier build avoids growing the table again: a log2 of 5
    // starts it at 32. Zero means no size is known yet, and the table starts at 2.
    QualifiedNameTable* table = QualifiedNameTable::create(m_core->gc, log2 ? uint32_t{1} << log2 : 2);
    if (m_t->kind() == Traits::kCatch)
        return finish(buildCatch(table));

    if (Traits* base = m_t->baseTraits()) {
        m_base = base->getBindings();
        // An untyped base record has no slot or method arrays to copy, so the base is built again
        // with types. The null toplevel makes that build skip the errors this builder would
        // otherwise raise.
        if (m_withTypes && !m_base->typesValid())
            m_base = base->buildTraitsBindings(nullptr, true);
    }
    TraitsBindings* b = m_base;
    Traits* base = m_t->baseTraits();
    // Protected members are looked up under the namespace of the class at hand, so the base's
    // protected names are entered again under the derived one with the same words. Each level does
    // this, so copying from the direct base also brings in names from further up. It comes before
    // the class's own traits, which may override these entries.
    if (b && base->protectedNamespace() && m_t->protectedNamespace()) {
        QualifiedNameTable* baseTable = b->table();
        for (uint32_t c = baseTable->nextIndex(0); c; c = baseTable->nextIndex(c)) {
            if (baseTable->namespaceAt(c) == base->protectedNamespace())
                addBinding(table, baseTable->nameAt(c), m_t->protectedNamespace(),
                           static_cast<uint32_t>(baseTable->valueAt(c)));
        }
    }
    // Must be set before bindTraitEntries, since numberSlot reads it in both passes.
    m_honoured = slotIdsHonoured(m_t, b);
    bindTraitEntries(table);

    TraitsBindings* record =
        TraitsBindings::create(m_core->gc, m_t, b, table, m_slotCount, m_methodCount, m_withTypes);
    if (m_withTypes) {
        if (b) {
            // Inherited slots keep their index, type and storage word, so an offset valid for the
            // base is also valid for the derived class.
            for (uint32_t i = 0; i < b->slotCount(); ++i) {
                record->setSlotType(i, b->slot(i).type);
                record->slots()[i].storage = b->slot(i).storage;
            }
            // Inherited methods go in first; an override reuses the inherited id and replaces the
            // pointer in layoutSlotsAndMethods.
            for (uint32_t i = 0; i < b->methodCount(); ++i)
                record->setMethod(i, b->method(i));
        }
        record->m_slotAreaSize = layoutSlotsAndMethods(record) + (b ? b->slotAreaSize() : 0);
    }
    if (m_t->kind() != Traits::kInterface && m_t->hasFlag(Traits::kOwnInterfaces)) {
        for (Traits* const* p = m_t->secondaryTypes(); p && *p; ++p) {
            Traits* iface = *p;
            // An interface the base already implements needs no entries here, because findBinding
            // goes on to the base's table.
            if (iface->kind() != Traits::kInterface || (base && base->subtypeOf(iface)))
                continue;
            addInterfaceBindings(record, iface);
        }
    }
    return finish(record);
}

// A catch scope has one variable: slot 0, of the type whose index stands at the traits position,
// or index 0 when there is no position. The record has no base and is typed whatever the caller
// asked for. Its slot lies directly after the native part.
TraitsBindings* TraitsBindingsBuilder::buildCatch(QualifiedNameTable* table)
{
    const uint8_t* pos = m_t->traitsPos();
    const uint32_t typeIndex = pos ? readVarintTrusted(pos) : 0;
    Traits* type = m_pool->resolveTypeByIndex(typeIndex, m_toplevel, false);
    if (String* name = m_t->name(); name && m_t->ns()) {
        Namespace* ns = m_t->ns();
        Namespace* members[] = {ns};
        addBinding(table, name, m_core->namespaceForApi(ns, apiMaskOfNamespaces(m_core, members, 1)),
                   makeBinding(0, kBindVar));
    }
    TraitsBindings* record = TraitsBindings::create(m_core->gc, m_t, nullptr, table, 1, 0, true);
    const SlotStorageKind kind = slotStorageKindFor(Traits::builtinCodeOf(type));
    record->setSlotType(0, type);
    record->slots()[0].storage = TraitsBindings::storageWord(m_t->nativeSize(), kind);
    record->m_slotAreaSize = slotRegionWidth(slotRegionOf(kind));
    return record;
}

// First pass: gives every named trait that can be bound a binding word and leaves the final slot
// and method totals in the members. Without a toplevel no error is raised from here, and
// conflicting members are skipped or left as they are.
void TraitsBindingsBuilder::bindTraitEntries(QualifiedNameTable* table)
{
    TraitsBindings* b = m_base;
    const uint32_t baseSlots = b ? b->slotCount() : 0;
    m_slotCount = baseSlots;
    m_methodCount = b ? b->methodCount() : 0;
    TraitReader reader(m_t->traitListPos());
    const uint32_t traitCount = reader.count();
    TraitEntry trait;
    while (reader.next(trait)) {
        const TraitName tn = readTraitName(m_pool, trait.name, m_toplevel);
        if (trait.isSlot()) {
            const uint32_t index = numberSlot(trait, m_slotCount) - 1;
            if (m_toplevel) {
                // Keeps a declared id from inflating the slot count and with it the record: with 3
                // traits, id 4 is refused.
                if (m_honoured && trait.id > traitCount)
                    corrupt();
                // Only an honoured id can fall among the inherited slots. With 2 base slots, id 2
                // gives index 1 and would redefine a slot of the base.
                if (index < baseSlots) {
                    Multiname m(tn.ns0, tn.name);
                    raiseVerifyError(m_core, m_toplevel, kIllegalOverrideError, m_core->multinameToErrorString(&m),
                                     m_core->typeNameForError(m_t));
                }
                // The table already holds the protected names copied from the base, so a slot that
                // repeats one of those is refused just like a duplicate within the class.
                if (tn.name && static_cast<uint32_t>(table->getValue(Multiname(tn.ns0, tn.name))))
                    corrupt();
                if (m_t->kind() == Traits::kInterface)
                    raiseVerifyError(m_core, m_toplevel, kIllegalInterfaceSlotError, m_core->typeNameForError(m_t));
            }
            if (tn.name)
                addBinding(table, tn.name, tn.bindNs, makeBinding(index, trait.kind == kTraitSlot ? kBindVar : kBindConst));
            if (m_withTypes) {
                Traits* type = slotType(trait);
                const SlotRegion region = slotRegionOf(slotStorageKindFor(Traits::builtinCodeOf(type)));
                m_newMachine += region == SlotRegion::kMachine;
                m_newDouble += region == SlotRegion::kDouble;
            }
            continue;
        }
        if (!trait.isMethodLike() || !tn.name)
            continue;
        if (trait.kind == kTraitMethod) {
            bool illegal = false;
            const uint32_t ex =
                m_t->findOverriddenBinding(b, tn.ns0, tn.name, trait.tag, m_toplevel, &illegal);
            if (illegal)
                continue;
            // A new method takes the next free id. An override keeps the inherited word, so the
            // same id leads to the derived method in the derived record.
            if (ex == 0) {
                addBinding(table, tn.name, tn.bindNs, makeBinding(m_methodCount++, kBindMethod));
            } else if (bindingKind(ex) == kBindMethod) {
                addBinding(table, tn.name, tn.bindNs, ex);
            } else if (m_toplevel) {
                corrupt();
            }
            continue;
        }
        // The class's own table is asked first because a getter and setter of one name share an
        // entry, and the second of the pair must find the first.
        uint32_t ex = static_cast<uint32_t>(table->getValue(Multiname(tn.ns0, tn.name)));
        if (!ex) {
            bool illegal = false;
            ex = m_t->findOverriddenBinding(b, tn.ns0, tn.name, trait.tag, m_toplevel, &illegal);
            if (illegal)
                continue;
        }
        const bool getter = trait.kind == kTraitGetter;
        if (ex == 0) {
            addBinding(table, tn.name, tn.bindNs, makeBinding(m_methodCount, getter ? kBindGetter : kBindSetter));
            // Two ids are reserved even if just one half exists: the getter has the first, the
            // setter the one after it. With 4 methods so far, a getter x gets 4 and the count
            // becomes 6; a later setter x uses 5.
            m_methodCount += 2;
        } else if (bindingKind(ex) < kBindGetter) {
            if (m_toplevel)
                corrupt();
        } else if (bindingKind(ex) == (getter ? kBindSetter : kBindGetter)) {
            // The other half is already bound, here or in a base, so the entry keeps its id and
            // now offers both.
            addBinding(table, tn.name, tn.bindNs, ex | kBindGetSet);
        } else {
            addBinding(table, tn.name, tn.bindNs, ex);
        }
    }
}

// Second pass: fills in slot types and method pointers, then places the new slots together,
// because their offsets depend on the kinds of all of them. Returns the bytes taken by this
// level's slots alone; build() adds the base's area.
uint32_t TraitsBindingsBuilder::layoutSlotsAndMethods(TraitsBindings* record)
{
    TraitsBindings* b = m_base;
    Traits* base = m_t->baseTraits();
    const uint32_t baseSlots = b ? b->slotCount() : 0;
    const uint32_t newSlots = m_slotCount - baseSlots;
    uint32_t start = m_t->nativeSize();
    // A native class keeps the slots it declares inside its native part,
    // from its slots offset.
    bool insideNativePart = false;
    if (base && newSlots > 0) {
        // With no native part added, the new slots begin where the base's dynamic table sits, or
        // at the end of the base instance if it has none.
        if (m_t->nativeSize() == base->nativeSize()) {
            start = base->dynamicTableOffset() ? base->dynamicTableOffset() : base->instanceSize();
        } else {
            start = m_t->slotsOffset();
            insideNativePart = true;
        }
    }

    // The new slots in trait order (first assignment wins), then the slots
    // no trait defines: they become untyped pointer slots.
    std::vector<uint32_t> order;
    std::vector<SlotStorageKind> kinds;
    std::vector<bool> assigned(m_slotCount, false);
    // A separate count that starts where the first pass started, so numberSlot hands out the same
    // numbers again while m_slotCount keeps the final total.
    uint32_t slotCount = baseSlots;
    TraitReader reader(m_t->traitListPos());
    TraitEntry trait;
    while (reader.next(trait)) {
        if (trait.isSlot()) {
            const uint32_t index = numberSlot(trait, slotCount) - 1;
            // Besides repeated indexes this catches inherited slots, which already have an offset
            // from the copy made in build().
            const bool taken = index >= m_slotCount || assigned[index] || record->slot(index).hasOffset();
            if (taken) {
                // A slot placed twice would run past its level's area: keep
                // the first placement.
                if (m_toplevel)
                    corrupt();
                continue;
            }
            Traits* type = slotType(trait);
            const SlotStorageKind kind = slotStorageKindFor(Traits::builtinCodeOf(type));
            record->setSlotType(index, type);
            // Just the kind is known at this point; the offset joins it after layoutSlots has run.
            // The assigned flags record that the slot is taken in the meantime.
            record->slots()[index].storage = kind;
            assigned[index] = true;
            order.push_back(index);
            kinds.push_back(kind);
            continue;
        }
        if (!trait.isMethodLike())
            continue;
        const TraitName tn = readTraitName(m_pool, trait.name, nullptr);
        const uint32_t own = tn.name ? record->ownBinding(tn.name, tn.ns0) : 0;
        if (!own)
            continue;  // left unbound by the first pass
        const bool setter = trait.kind == kTraitSetter;
        const uint32_t id = bindingIndex(own) + (setter ? 1 : 0);
        bool illegal = false;
        const uint32_t ex = m_t->findOverriddenBinding(b, tn.ns0, tn.name, trait.tag, m_toplevel, &illegal);
        // An override counts only if the base has the same half. When the base has just a getter
        // and this class adds the setter, the setter's id is below the base's method count, yet
        // the base has no method to check there.
        const bool overrides = bindingKind(ex) == kBindMethod
                               || (bindingHasGetter(ex) && trait.kind == kTraitGetter)
                               || (bindingHasSetter(ex) && setter);
        if (!illegal && overrides && b && id < b->methodCount())
            m_t->checkFinalOverride(b->method(id), m_toplevel);
        if (id < record->methodCount() && trait.id < m_pool->methodCount())
            record->setMethod(id, m_pool->methodAt(trait.id));
    }
    // Declared ids may leave gaps: ids 1 and 3 give a count of 3 with nothing at index 1. Such
    // slots still need storage, so they are laid out as atoms and their type stays null.
    for (uint32_t index = baseSlots; index < m_slotCount; ++index) {
        if (assigned[index] || record->slot(index).hasOffset())
            continue;
        if (isTraitsVerbose(m_pool)) {
            PrintWriter& out = m_core->console;
            out.writeCString("WARNING: slot ");
            writeUnsigned(out, index + 1);
            Traits::print(out.writeCString(" on "), m_t).writeCString(" not defined by compiler.  Using *\n");
        }
        order.push_back(index);
        kinds.push_back(kSlotAtom);
    }
    const SlotLayout layout = layoutSlots(start, kinds);
    // The native-class records give a native part room for its slots: a slot
    // past it would lie where the instance size does not count it (and where
    // the dynamic table goes).
    assert((!insideNativePart || layout.regions.end <= m_t->nativeSize()) && "slots past the native part");
    // Offsets come back in the order of kinds, which runs parallel to order; order leads each one
    // back to its slot index.
    for (size_t i = 0; i < order.size(); ++i)
        record->slots()[order[i]].storage = TraitsBindings::storageWord(layout.offsets[i], kinds[i]);
    if (m_toplevel) {
        // The regions the first pass planned must be the ones laid out.
        uint32_t machine = 0;
        uint32_t doubles = 0;
        for (SlotStorageKind kind : kinds) {
            machine += slotRegionOf(kind) == SlotRegion::kMachine;
            doubles += slotRegionOf(kind) == SlotRegion::kDouble;
        }
        // An end below the start means that the unsigned offsets wrapped around.
        if (machine != m_newMachine || doubles != m_newDouble || layout.regions.end < start)
            corrupt();
    }
    return layout.regions.end - start;
}

// Lets public members implement interface members. If the class or a base has no suitable binding
// under the interface's namespace but has one under the public namespace, that word is entered
// under the interface's name too, so both names reach the same method id. A member without a match
// stays unbound, and no error is raised here.
void TraitsBindingsBuilder::addInterfaceBindings(TraitsBindings* record, Traits* iface)
{
    TraitsBindings* ib = iface->getBindings();
    QualifiedNameTable* itable = ib->table();
    Namespace* publicNs = m_core->publicNamespaceForApiBits(m_pool->apiMask());
    for (uint32_t c = itable->nextIndex(0); c; c = itable->nextIndex(c)) {
        String* name = itable->nameAt(c);
        Namespace* ns = itable->namespaceAt(c);
        const auto w = static_cast<uint32_t>(itable->valueAt(c));
        if (implementsKind(w, record->findBinding(name, ns)))
            continue;
        const uint32_t viaPublic = record->findBinding(name, publicNs);
        if (viaPublic && implementsKind(w, viaPublic))
            addBinding(record->table(), name, ns, viaPublic);
    }
}

TraitsBindings* TraitsBindingsBuilder::finish(TraitsBindings* record)
{
    // Rounded before the record is published, so a derived class adds its own slots to an already
    // rounded base area.
    record->m_slotAreaSize = roundSlotArea(record->m_slotAreaSize);
    QualifiedNameTable* table = record->table();
    // Remembers the size the table reached, for later builds: a capacity of 32 is stored as 5. The
    // minimum of 1 keeps the value apart from 0, which means not yet known.
    if (m_t->bindingCapacityLog2() == 0)
        m_t->m_bindingCapacityLog2 = static_cast<uint8_t>(std::max(1, std::countr_zero(table->capacity())));
    if (isTraitsVerbose(m_pool)) {
        PrintWriter& out = m_core->console;
        Traits::print(out, m_t).writeCString(" bindings\n");
        for (uint32_t i = 0; i < table->capacity(); ++i) {
            // Table positions start at 1, and nextIndex(i) gives i + 1 exactly when that position
            // is in use. Free positions are printed with a null name and 0.
            const bool used = table->nextIndex(i) == i + 1;
            out.writeNullableString(used ? table->nameAt(i + 1) : nullptr).writeCString(":");
            writeUnsigned(out, used ? static_cast<uint32_t>(table->valueAt(i + 1)) : 0);
            out.writeCString("\n");
        }
        Traits::print(out, m_t).writeCString(" end bindings \n");
    }
    Krgc::GC* gc = m_core->gc;
    // Publishing comes last, so an error raised during the build leaves the traits without a
    // half-filled record. The traits' reference is weak and does not keep the record alive by
    // itself; the record is also handed to the bindings cache.
    m_t->m_bindingsRef = gc->weakRefFor(record);
    m_core->bindingsCache->add(record);
    return record;
}

}  // namespace tolvane
