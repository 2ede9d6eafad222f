/*
 * Builds the runtime type descriptions of classes, scripts, activations and catch scopes, and
 * takes their instances apart again. Creation copies supertype tables from the base, so a base has
 * to be complete before its subclasses. Resolution then runs from supertypes down:
 * checkOverridesInHierarchy orders the unresolved ones, and resolveSelf makes typed bindings from
 * which the instance size, the slot storage words and the slot destroy bits are computed.
 * destroyInstanceWalk depends on those bits and on the dynamic table being last in the instance.
 * Activations get their initialiser and scope chain in a separate step.
 */
#include "vm/objects/Traits.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/AbcVarint.h"
#include "vm/core/ExecMgr.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QCache.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/TraitReader.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/TraitsPrinting.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/tables/HeapHashtable.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/StringBuffer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace tolvane {

namespace {

constexpr uint8_t kTraitsClassProtectedNs = 0x08;
constexpr uint32_t kBitsPerWord = 8 * sizeof(uintptr_t);

// A zero-terminated array of the given Traits on the collected heap.
Traits** newSupertypeArray(Krgc::GC* gc, const std::vector<Traits*>& entries)
{
    // The one extra element is never written: kZero leaves it null, and that null is what ends
    // every scan of the list.
    auto** array = static_cast<Traits**>(
        gc->alloc((entries.size() + 1) * sizeof(Traits*), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    for (size_t i = 0; i < entries.size(); ++i)
        Krgc::GC::writeBarrierInObject(gc, array, &array[i], entries[i]);
    return array;
}

void appendSupertypes(std::vector<Traits*>& out, Traits* const* list)
{
    for (; list && *list; ++list)
        out.push_back(*list);
}

}  // namespace

// ---- Creation

Traits::Traits(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t slotsOffset, const uint8_t* traitsPos,
               Kind kind)
    : TraitsBase(/*objectModelTraits=*/true),
      m_core(pool->core()),
      m_supertypeNegCache(encodeNegative(nullptr)),
      m_traitsPos(traitsPos),
      m_nativeSize(nativeSize),
      m_slotsOffset(slotsOffset),
      m_kind(kind)
{
    m_base = base;
    m_pool = pool;
    Krgc::GC* gc = m_core->gc;
    // Both references start as empty weak references and not as null, so getBindings can call
    // get() without a test of its own.
    m_bindingsRef = gc->emptyWeakRef();
    m_metadataRef = gc->emptyWeakRef();
}

Traits* Traits::newTraits(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t slotsOffset,
                          const uint8_t* traitsPos, Kind kind)
{
    Krgc::GC* gc = pool->core()->gc;
    auto* traits = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        Traits(pool, base, nativeSize, slotsOffset, traitsPos, kind);
    traits->initPrimarySupertypes();
    traits->initSecondarySupertypes();
    return traits;
}

Traits* Traits::newCatchTraits(Toplevel* toplevel, PoolObject* pool, const uint8_t* traitsPos, String* name,
                               Namespace* ns)
{
    // The native size and the slots offset are both the plain script object header, so the
    // variable's slot area starts right after it.
    constexpr uint16_t kHeader = ObjectLayout::kScriptObjectSize;
    Traits* traits = newTraits(pool, nullptr, kHeader, kHeader, traitsPos, kCatch);
    traits->setFlag(kFinal);
    traits->setNames(ns, name);
    traits->buildTraitsBindings(toplevel, false);
    traits->checkOverridesInHierarchy(toplevel);
    return traits;
}

void Traits::setNames(Namespace* ns, String* name)
{
    m_ns = ns;
    m_name = name;
}

// ---- Supertypes

void Traits::initPrimarySupertypes()
{
    Traits* base = m_base;
    if (!base) {
        // An interface takes kCachePosition, which sends subtype tests against it to the caches
        // and the secondary list. It still stands in entry 0 of its own row.
        m_supertypePosition = m_kind == kInterface ? kCachePosition : 0;
        m_primaryTypes[0] = this;
        return;
    }
    // The base's whole row is copied, then this class adds itself one place further on. A root has
    // position 0, its subclass 1, and so on up to 7; the subclass of a class at position 7 finds
    // the row full and takes kCachePosition, as do all classes below it.
    for (uint32_t i = 0; i < kPrimaryDepth; ++i)
        m_primaryTypes[i] = base->m_primaryTypes[i].value();
    const uint8_t basePosition = base->m_supertypePosition;
    if (basePosition == kCachePosition || basePosition == kPrimaryDepth - 1) {
        // A class deeper than eight levels is a secondary supertype of its
        // subclasses.
        m_supertypePosition = kCachePosition;
        return;
    }
    m_supertypePosition = static_cast<uint8_t>(basePosition + 1);
    m_primaryTypes[m_supertypePosition] = this;
}

// Picks one of three lists. With new interfaces, a fresh list holds the base's entries followed by
// the new ones; without a base, it is the core's shared empty list; otherwise the base's list is
// shared. A base at kCachePosition has to appear in the result, since the primary row cannot
// answer for it.
void Traits::initSecondarySupertypes()
{
    Krgc::GC* gc = m_core->gc;
    std::vector<Traits*> list;
    uint32_t n = 0;
    if (m_kind == kInstance || m_kind == kInterface)
        n = collectInterfaces(list);
    Traits* base = m_base;
    const bool baseNotPrimary = base && base->m_supertypePosition == kCachePosition;
    // A deep class is put at the front of its own list when its first subclass without new
    // interfaces is created, so the first entry tells whether that has happened. For deep classes
    // G and B, with B deriving from G and D from B, B shares the list starting with G until D is
    // created; B and D then share one starting with B, then G.
    const bool baseListLacksBase = baseNotPrimary && base->m_secondaryTypes[0] != base;
    if (n > 0) {
        m_flags |= kOwnInterfaces;
        if (baseListLacksBase)
            list.push_back(base);
        std::vector<Traits*> entries;
        if (base)
            appendSupertypes(entries, base->m_secondaryTypes);
        entries.insert(entries.end(), list.begin(), list.end());
        Krgc::GC::writeBarrierInObject(gc, this, &m_secondaryTypes, newSupertypeArray(gc, entries));
        return;
    }
    if (!base) {
        m_secondaryTypes = m_core->emptySupertypeList;
        return;
    }
    if (baseListLacksBase) {
        // The base's list is replaced by one that starts with the base
        // itself, and shared.
        std::vector<Traits*> entries{base};
        appendSupertypes(entries, base->m_secondaryTypes);
        Traits** array = newSupertypeArray(gc, entries);
        Krgc::GC::writeBarrierInObject(gc, base, &base->m_secondaryTypes, array);
        Krgc::GC::writeBarrierInObject(gc, this, &m_secondaryTypes, array);
        return;
    }
    Krgc::GC::writeBarrierInObject(gc, this, &m_secondaryTypes, base->m_secondaryTypes);
}

// Follows interfaces through the ABC records with an explicit stack, starting at this Traits. A
// class that implements J, where J extends I, yields J and then I. Only interfaces the base does
// not already have are returned, because the caller copies the base's list in front of them.
uint32_t Traits::collectInterfaces(std::vector<Traits*>& list)
{
    std::vector<Traits*> stack{this};
    Traits* base = m_base;
    while (!stack.empty()) {
        Traits* t = stack.back();
        stack.pop_back();
        if (!t->m_traitsPos)
            continue;
        const uint8_t* pos = t->m_traitsPos;
        readVarintTrusted(pos);
        readVarintTrusted(pos);
        const uint8_t flags = *pos++;
        if (flags & kTraitsClassProtectedNs)
            readVarintTrusted(pos);
        const uint32_t count = readVarintTrusted(pos);
        for (uint32_t i = 0; i < count; ++i) {
            // The index belongs to the record being read, so it is resolved in the pool of t,
            // which need not be the pool of this Traits.
            Traits* found = t->pool()->resolveTypeByIndex(readVarintTrusted(pos), nullptr, false);
            if (!found || (base && base->subtypeOf(found)))
                continue;
            // Besides keeping duplicates out, this ends the walk when two interfaces share a
            // parent or refer to each other: a Traits is pushed only when it first enters the
            // list.
            if (std::find(list.begin(), list.end(), found) != list.end())
                continue;
            list.push_back(found);
            stack.push_back(found);
        }
    }
    return static_cast<uint32_t>(list.size());
}

// Scans the secondary list and remembers the answer in one of two single-entry caches, which
// subtypeOf looks at before it comes here. A hit replaces the previous hit and a miss the previous
// miss, so alternating between two types scans each time.
bool Traits::hasSecondarySupertype(const Traits* t) const
{
    for (Traits* const* p = m_secondaryTypes; p && *p; ++p) {
        if (*p == t) {
            m_supertypeCache = const_cast<Traits*>(t);
            return true;
        }
    }
    m_supertypeNegCache = encodeNegative(t);
    return false;
}

bool Traits::isSubtypeOf(const TraitsBase* t) const
{
    if (!t)
        return false;
    // Unlike subtypeOf, null is accepted here. A TraitsBase outside the object model has no
    // supertype position to test, so it can match only by identity.
    return t->isObjectModelTraits() ? subtypeOf(static_cast<const Traits*>(t)) : t == this;
}

// ---- Derived tables

TraitsBindings* Traits::getBindings()
{
    if (auto* live = static_cast<TraitsBindings*>(m_bindingsRef->get()))
        return live;
    return rebuildBindings();
}

TraitsBindings* Traits::rebuildBindings()
{
    return buildTraitsBindings(nullptr, isResolved());
}

// ---- Resolution

void Traits::checkOverridesInHierarchy(Toplevel* toplevel)
{
    if (isResolved())
        return;
    std::vector<Traits*> list;
    for (uint32_t i = 0; i < kPrimaryDepth; ++i) {
        Traits* t = m_primaryTypes[i];
        if (!t || t == this)
            break;
        if (!t->isResolved())
            list.push_back(t);
    }
    for (Traits* const* p = m_secondaryTypes; p && *p; ++p) {
        Traits* t = *p;
        // A deep class can occur in its own secondary list, since creating a subclass may put it
        // there; it is resolved last, after the loop.
        if (t == this || t->isResolved())
            continue;
        auto at = std::find_if(list.begin(), list.end(), [t](Traits* e) { return e->subtypeOf(t); });
        list.insert(at, t);
    }
    for (Traits* t : list) {
        if (!t->isResolved())
            t->resolveSelf(toplevel);
    }
    resolveSelf(toplevel);
}

void Traits::resolveSelf(Toplevel* toplevel)
{
    if (isResolved())
        return;
    // Bindings made before resolution may lack types. Dropping the reference keeps getBindings
    // from handing them out again.
    m_bindingsRef = m_core->gc->emptyWeakRef();
    TraitsBindings* bindings = buildTraitsBindings(toplevel, true);
    // This may create m_init, so it comes before the initialiser's signature is resolved below.
    genInitBody(toplevel, bindings);
    computeInstanceLayout(bindings);
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        if (MethodInfo* method = bindings->method(i))
            method->resolveSignature(toplevel);
    }
    if (MethodInfo* init = m_init)
        init->resolveSignature(toplevel);
    if (!checkOverrides(bindings) && toplevel) {
        Multiname own(m_ns.value(), m_name.value());
        raiseVerifyError(m_core, toplevel, kIllegalOverrideError, m_core->multinameToString(&own),
                         m_core->typeNameForError(this));
    }
    // The flag is set last: until here rebuildBindings still asks for bindings without types, and
    // the layout fields are not to be relied on.
    m_flags |= kResolved;
    if (m_core->settings.verboseFlags & kVerboseTraits)
        printDescription(m_core->console.writeCString("Resolved ")).writeCString("\n");
}

// Sizes the slot area after the native part, then adds the dynamic table, and from the result
// derives the destroy bits, the teardown and the storage words. updateTeardown has to follow
// buildSlotDestroyInfo because it reads those bits.
void Traits::computeInstanceLayout(TraitsBindings* bindings)
{
    uint32_t counted = 0;
    uint32_t extra = 0;
    if (m_kind != kSingleton && m_kind != kRuntime) {
        // Climbs to the highest level with the same native size. If that is the root, all slots
        // lie after the native part. Otherwise the slots up to that level add nothing and only
        // later ones count: when native size 24 starts at A with a slot area of 8, and subclass B
        // has the same native size and a total area of 20, B adds 12 bytes.
        TraitsBindings* level = bindings;
        while (level->base() && level->base()->owner()->m_nativeSize == m_nativeSize)
            level = level->base();
        if (!level->base()) {
            extra = bindings->slotAreaSize();
            counted = bindings->slotCount();
        } else if (level != bindings) {
            extra = bindings->slotAreaSize() - level->slotAreaSize();
            counted = bindings->slotCount() - level->slotCount();
        }
    }
    m_instanceSize = uint32_t{m_nativeSize} + extra;
    m_plainInstanceAllocator = nullptr;
    Traits* base = m_base;
    // A table is inherited from a base that has one, but not from a root class, so a direct
    // subclass of the root gets a table only through its own kDynamic flag. The two XML types are
    // exempt.
    const bool inherits = base && base->m_base && base->m_dynamicTableOffset
                          && m_builtinCode != kBuiltinXMLList && m_builtinCode != kBuiltinXML;
    if ((m_flags & kDynamic) || inherits) {
        constexpr uint32_t align = ObjectLayout::kDynamicTableAlign;
        // Rounds up to the alignment, which has to be a power of two. With an alignment of 8, a
        // size of 20 puts the table at 24.
        m_dynamicTableOffset = (m_instanceSize + align - 1) & ~(align - 1);
        m_instanceSize = m_dynamicTableOffset + ObjectLayout::kDynamicTableSize;
    }
    assert(slotsFitBefore(bindings, m_dynamicTableOffset ? m_dynamicTableOffset : m_instanceSize)
           && "slots reach into the dynamic table or past the instance");
    buildSlotDestroyInfo(bindings, counted, extra);
    updateTeardown();
    buildSlotStorageTable(bindings);
}

void Traits::updateTeardown()
{
    // Before the layout is fixed there is no destroy information to read.
    if (!m_slotDestroyInfo || (m_flags & kHeapTable) || hasCountedSlotWords()) {
        m_teardown = kTeardownWalk;
        return;
    }
    // The table, when there is one, ends the instance: the run covers it.
    assert((!m_dynamicTableOffset || m_dynamicTableOffset + ObjectLayout::kDynamicTableSize == m_instanceSize)
           && "the dynamic table is the last member of an instance");
    m_teardown = m_dynamicTableOffset ? kTeardownRunIfTableEmpty : kTeardownRun;
}

void Traits::buildSlotStorageTable(TraitsBindings* bindings)
{
    const uint32_t count = bindings->slotCount();
    if (!count)
        return;
    // Allocated without zeroing because every word is written below. Three slots give four words:
    // the count 3, then the storage of slots 0 to 2.
    auto* table = static_cast<uint32_t*>(m_core->gc->alloc((size_t{count} + 1) * sizeof(uint32_t), 0));
    table[0] = count;
    for (uint32_t i = 0; i < count; ++i)
        table[1 + i] = bindings->slot(i).storage;
    Krgc::GC::writeBarrierInObject(m_core->gc, this, &m_slotStorage, table);
}

uint32_t Traits::slotStorageWordFromBindings(uint32_t index)
{
    return getBindings()->slot(index).storage;
}

bool Traits::slotsFitBefore(const TraitsBindings* bindings, uint32_t end)
{
    for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
        const SlotDescriptor& slot = bindings->slot(i);
        if (slot.offset() + slotRegionWidth(slotRegionOf(slot.kind())) > end)
            return false;
    }
    return true;
}

void Traits::buildSlotDestroyInfo(TraitsBindings* bindings, uint32_t counted, uint32_t countedBytes)
{
    // Bit 0 marks the inline form, bit 1 "some word is counted", bit 2 + k
    // the 4-byte unit k after the native part.
    const uint32_t bits = 2 + countedBytes / 4;
    uintptr_t inlineWord = 1;
    uintptr_t* words = nullptr;
    if (bits > kBitsPerWord) {
        const size_t count = (bits + kBitsPerWord - 1) / kBitsPerWord;
        words = static_cast<uintptr_t*>(m_core->gc->alloc(count * sizeof(uintptr_t), Krgc::GC::kZero));
    }
    auto setBit = [&](uint32_t bit) {
        if (words)
            words[bit / kBitsPerWord] |= uintptr_t{1} << (bit % kBitsPerWord);
        else
            inlineWord |= uintptr_t{1} << bit;
    };
    bool any = false;
    // Slots are numbered from the base down, so those after the native part are the last ones.
    for (uint32_t i = bindings->slotCount() - counted; i < bindings->slotCount(); ++i) {
        const SlotDescriptor& slot = bindings->slot(i);
        if (!isCountedSlot(slot.kind()) || slot.offset() < m_nativeSize)
            continue;
        setBit(2 + (slot.offset() - m_nativeSize) / 4);
        any = true;
    }
    // Without a counted slot the inline word 1 is stored whatever the area's size, so teardown
    // never has to look at a vector. It is also non-zero, which tells updateTeardown that the
    // layout is fixed.
    if (!any) {
        m_slotDestroyInfo = 1;
        return;
    }
    setBit(1);
    if (words)
        Krgc::GC::writeBarrierInObject(m_core->gc, this, &m_slotDestroyInfo, words);
    else
        m_slotDestroyInfo = inlineWord;
}

bool Traits::slotDestroyBit(uint32_t index) const
{
    // An index of a word's width or more is answered as clear, because shifting by that much is
    // undefined.
    if (m_slotDestroyInfo & 1)
        return index < kBitsPerWord && (m_slotDestroyInfo >> index) & 1;
    const auto* words = reinterpret_cast<const uintptr_t*>(m_slotDestroyInfo);
    const uint32_t bits = 2 + (m_instanceSize - m_nativeSize) / 4;
    return index < bits && (words[index / kBitsPerWord] >> (index % kBitsPerWord)) & 1;
}

// ---- Teardown

void Traits::destroyInstanceWalk(void* object) const
{
    auto* bytes = static_cast<uint8_t*>(object);
    AtomHashtable* table = nullptr;
    if (m_dynamicTableOffset) {
        // With kHeapTable the instance holds a pointer, which may still be null; otherwise the
        // table lies in the instance itself.
        if (m_flags & kHeapTable) {
            auto* heap = *reinterpret_cast<HeapHashtable**>(bytes + m_dynamicTableOffset);
            table = heap ? &heap->ht : nullptr;
        } else {
            table = reinterpret_cast<AtomHashtable*>(bytes + m_dynamicTableOffset);
        }
    }
    constexpr uint32_t kKeep = ObjectLayout::kPreservedHeaderSize;
    const uint32_t limit = m_instanceSize - (m_dynamicTableOffset ? ObjectLayout::kDynamicTableSize : 0);
    const uint32_t tableStart = m_dynamicTableOffset ? m_dynamicTableOffset : m_instanceSize;
    if (hasCountedSlotWords()) {
        zeroTeardownRun(bytes + kKeep, m_nativeSize - kKeep);
        // The 4-byte units after the native part that the teardown covers.
        uint32_t units = 0;
        if (limit > m_nativeSize && tableStart > m_nativeSize)
            units = std::min((limit - m_nativeSize) / 4, (tableStart - m_nativeSize + 3) / 4);
        uint32_t end = m_nativeSize + 4 * units;
        // Only the units whose bits are set hold counted words: the walk goes from set bit to
        // set bit (a counted word covers the unit after its own), and the whole area is
        // cleared once the words are released.
        const bool inlineForm = (m_slotDestroyInfo & 1) != 0;
        const auto* words = inlineForm ? &m_slotDestroyInfo : reinterpret_cast<const uintptr_t*>(m_slotDestroyInfo);
        const uint32_t bitLimit =
            std::min<uint32_t>(2 + units, inlineForm ? kBitsPerWord : 2 + (m_instanceSize - m_nativeSize) / 4);
        const uint32_t wordCount = (bitLimit + kBitsPerWord - 1) / kBitsPerWord;
        uint32_t nextUnit = 0;
        for (uint32_t w = 0; w < wordCount; ++w) {
            uintptr_t bits = words[w];
            // The two lowest bits describe the format and stand for no unit.
            if (w == 0)
                bits &= ~uintptr_t{3};
            while (bits) {
                const uint32_t bit = w * kBitsPerWord + static_cast<uint32_t>(std::countr_zero(bits));
                bits &= bits - 1;
                // Bits come out in ascending order, so the rest of this word is past the limit
                // too.
                if (bit >= bitLimit)
                    break;
                const uint32_t k = bit - 2;
                const uint32_t offset = m_nativeSize + 4 * k;
                if (k < nextUnit || offset + sizeof(uintptr_t) > limit)
                    continue;
                // Units are 4 bytes wide, so the word may not be aligned to its own size and is
                // copied out instead of being read in place.
                uintptr_t word;
                std::memcpy(&word, bytes + offset, sizeof word);
                // Words whose low three bits are above 3 hold nothing to release and are simply
                // cleared afterwards.
                if ((word & 7) <= 3)
                    releaseCounted(word);
                nextUnit = k + 2;
                end = std::max<uint32_t>(end, offset + sizeof(uintptr_t));
            }
        }
        zeroTeardownRun(bytes + m_nativeSize, end - m_nativeSize);
    } else {
        zeroTeardownRun(bytes + kKeep, tableStart - kKeep);
    }
    // The table goes after the slots, and the pointer to a heap table is cleared only once the
    // table's contents are destroyed.
    if (table)
        table->destroy();
    if (m_flags & kHeapTable)
        std::memset(bytes + m_dynamicTableOffset, 0, sizeof(void*));
}

// ---- Initial values

namespace {

class ValidateInitVisitor final : public InitVisitor {
public:
    void visitSlot(Atom, uint32_t, Traits*) override { reported = true; }
    bool reported = false;
};

// Whether value is what zeroed slot memory already means for the type.
bool isZeroValue(AvmCore* core, Atom value, const Traits* type)
{
    switch (Traits::builtinCodeOf(type)) {
    case kBuiltinAny:
    case kBuiltinObject:
        return value == 0;
    case kBuiltinBoolean:
        return value == kFalseAtom;
    case kBuiltinInt:
    case kBuiltinUint:
        return value == integerToAtom(0);
    case kBuiltinNumber: {
        const uint32_t tag = atomKind(value);
        if (tag != kIntegerType && tag != kDoubleType)
            return false;
        // NaN compares unequal to 0.0, so a Number that starts as NaN is reported to the visitor.
        return core->atomToNumber(value) == 0.0;
    }
    default:
        // A value below 4 has nothing above its low two bits and so carries no pointer.
        return value < 4;
    }
}

}  // namespace

// What precedes the list depends on the kind: an instance header and initialiser index, the
// initialiser index alone, or nothing. A catch scope's record is no trait list, so it gives null,
// which TraitReader treats as empty.
const uint8_t* Traits::traitListPos() const
{
    if (!m_traitsPos)
        return nullptr;
    const uint8_t* pos = m_traitsPos;
    switch (m_kind) {
    case kInstance:
    case kInterface:
        pos = skipInstanceHeader(pos);
        readVarintTrusted(pos);
        return pos;
    case kClass:
    case kScript:
        readVarintTrusted(pos);
        return pos;
    case kActivation:
        return pos;
    default:
        return nullptr;
    }
}

void Traits::visitInitBody(InitVisitor& visitor, Toplevel* toplevel, TraitsBindings* bindings)
{
    TraitsBindings* base = bindings->base();
    const bool honoured = slotIdsHonoured(this, base);
    uint32_t slotCount = base ? base->slotCount() : 0;
    TraitReader reader(traitListPos());
    TraitEntry trait;
    PoolObject* pool = m_pool;
    while (reader.next(trait)) {
        if (!trait.isSlot())
            continue;
        // Slot numbers start at 1 and continue from the base. With two base slots and honoured
        // ids, a trait with id 5 takes number 5 and a following one with id 0 takes 6; the visitor
        // receives them as indexes 4 and 5.
        uint32_t number;
        if (trait.id && honoured) {
            number = trait.id;
            slotCount = std::max(slotCount, number);
        } else {
            number = ++slotCount;
        }
        Traits* type = trait.kind == kTraitClass ? pool->classAt(trait.info)
                                                 : pool->resolveTypeByIndex(trait.info, nullptr, true);
        const Atom value = pool->defaultValueAtom(toplevel, trait.valueIndex, trait.valueKind, type);
        if (!isZeroValue(m_core, value, type))
            visitor.visitSlot(value, number - 1, type);
    }
}

void Traits::genInitBody(Toplevel* toplevel, TraitsBindings* bindings)
{
    MethodInfo* init = m_init;
    if (init && init->isCompiledAhead())
        return;
    ValidateInitVisitor visitor;
    // The walk is made even when an initialiser exists, so the pool resolves the type and default
    // value of each slot in that case too. Only a Traits without one, and with some non-zero
    // default, goes on to get a synthetic method.
    visitInitBody(visitor, toplevel, bindings);
    if (!visitor.reported || init)
        return;
    static constexpr uint8_t kReturnVoidBody[] = {0x47, 0x00};
    MethodInfo* synthesised = MethodInfo::createSynthetic(
        m_core->gc, m_pool, this, -1, MethodInfo::kAwaitingBody | MethodInfo::kResolved);
    if (ExecMgr* execMgr = m_core->execMgr)
        execMgr->init(synthesised, nullptr);
    m_init = synthesised;
    synthesised->setBodyPos(kReturnVoidBody);
}

// Null is returned for an untyped value, but also while the bindings have no types and for binding
// kinds not listed, so a caller cannot tell these apart.
Traits* Traits::readTypeOfBinding(uint32_t binding)
{
    switch (bindingKind(binding)) {
    case kBindVar:
    case kBindConst: {
        TraitsBindings* bindings = getBindings();
        return bindings->typesValid() ? bindings->slot(bindingIndex(binding)).type : nullptr;
    }
    case 4:
    case kBindGetter:
    case kBindGetSet: {
        TraitsBindings* bindings = getBindings();
        if (!bindings->typesValid())
            return nullptr;
        MethodInfo* getter = bindings->method(bindingIndex(binding));
        return getter ? getter->getSignature()->returnTraits() : nullptr;
    }
    default:
        return nullptr;
    }
}

// ---- Names

String* Traits::qualifiedNameString()
{
    // setNames does not clear this cache, so the names have to be final before the first call.
    if (String* cached = m_qualifiedName)
        return cached;
    StringBuffer buffer(m_core);
    Multiname(m_ns.value(), m_name.value()).print(buffer, Multiname::kFullForm);
    int32_t length = buffer.length();
    // One trailing dollar sign is dropped: a name ending in Foo$ is returned ending in Foo.
    if (length > 0 && buffer.c_str()[length - 1] == '$')
        --length;
    String* text = m_core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(buffer.c_str()), length, false);
    m_qualifiedName = text;
    return text;
}

PrintWriter& Traits::print(PrintWriter& out, const Traits* traits, bool showNonPublic)
{
    if (!traits)
        return out.writeChar('*');
    return printTraits(out, traits, showNonPublic);
}

const char* Traits::kindText(Kind kind)
{
    // Indexed by Kind, so the order has to follow the enumerators: kInterface is 7 and selects the
    // last text. A value past the end gives an empty string.
    static constexpr const char* kTexts[] = {"instance", "class",     "script", "catch",
                                             "activation", "singleton", "rt",     "interface"};
    return kind < std::size(kTexts) ? kTexts[kind] : "";
}

PrintWriter& Traits::printDescription(PrintWriter& out) const
{
    Namespace* ns = m_ns;
    if (!ns)
        out.writeCString("null");
    else
        out.writeNullableString(ns->getURI());
    out.writeCString("::").writeNullableString(m_name.value());
    out.writeCString(", type:").writeCString(kindText(kind())).writeCString(",domain:");
    Domain* domain = m_pool->domain();
    if (const char* name = m_core->poolName(domain))
        return out.writeCString(name);
    out.writeChar('@');
    // A domain without a name is shown by the low 32 bits of its address, highest byte first,
    // which in a 64-bit process is only part of it.
    const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(domain));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.writeHexByte(static_cast<uint8_t>(address >> shift));
    return out;
}

// ---- Activations

void Traits::initActivations()
{
    // The initialiser is no entry of the trait list, so it is handled apart from the loop.
    if (MethodInfo* init = m_init; init && (init->flags() & MethodInfo::kNeedActivation))
        initActivationTraits(m_core, init);
    TraitReader reader(traitListPos());
    TraitEntry trait;
    while (reader.next(trait)) {
        if (!trait.isMethodLike() || trait.id >= m_pool->methodCount())
            continue;
        MethodInfo* method = m_pool->methodAt(trait.id);
        if (method && (method->flags() & MethodInfo::kNeedActivation))
            initActivationTraits(m_core, method);
    }
}

// Does two independent things for a method's activation: attaches the initialiser compiled ahead,
// if there is one, and gives the activation its scope chain. A missing initialiser does not stop
// the second step.
void Traits::initActivationTraits(AvmCore* core, MethodInfo* method)
{
    Traits* activation = method->activationTraits();
    if (!activation)
        return;
    PoolObject* pool = method->pool();
    const AotAbcInfo* info = pool->aotInfo();
    const int32_t id = method->methodId();
    // Method ids index the table of compiled initialisers, so synthetic methods with id -1 and ids
    // past its end are left out. An initialiser already set is kept.
    if (!activation->init() && info && info->activationInits && id >= 0
        && static_cast<uint32_t>(id) < info->activationInitCount) {
        const AotActivationInit& entry = info->activationInits[id];
        if (entry.initCode) {
            MethodInfo* init = MethodInfo::createSynthetic(core->gc, activation->pool(), activation,
                                                           static_cast<int32_t>(entry.initMethod),
                                                           MethodInfo::kNative | MethodInfo::kResolved);
            init->setCompiled(entry.initCode, MethodInfo::CompiledInvoker::kGeneral);
            NativeMethodInfo native{entry.initCode, 0, nullptr};
            if (ExecMgr* execMgr = core->execMgr)
                execMgr->init(init, &native);
            activation->m_init = init;
        }
    }
    // An activation that already has its scope is left alone, so repeating the call for the same
    // method adds no second chain.
    if ((method->activationWord() & MethodInfo::kScopeTag) || activation->declaringScope())
        return;
    ScopeTypeChain* chain = method->declaringScopeChain();
    if (!chain) {
        Traits* declarer = method->declaringTraits();
        chain = declarer ? declarer->declaringScope() : nullptr;
    }
    if (!chain)
        return;
    // The chain may belong to the method or to its declaring class, so the activation gets a clone
    // with itself as owner.
    chain = chain->cloneWithNewOwner(core->gc, activation);
    activation->m_declaringScope = chain;
    method->setActivationScope(chain);
}

}  // namespace tolvane
