// The namespace intern table: open addressing over counted slots in ordinary
// memory, keyed by URI, kind and API bits. It has no deleted marker: presweep
// clears the slots of dead namespaces and rebuilds the table.
#include "vm/core/AvmCore.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/ScriptObjectBase.h"

#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

namespace {

// The API bits stay out of the hash: namespaces that differ only in them start at the same slot
// and are told apart while probing.
uint32_t namespaceHash(uintptr_t uriAndKind)
{
    return static_cast<uint32_t>(uriAndKind >> 3);
}

}  // namespace

Atom AvmCore::defaultPrefixFor(const String* uri) const
{
    return uri->isEmpty() ? kEmptyString->toAtom() : kUndefinedAtom;
}

Namespace* AvmCore::newNamespace(String* uri, Namespace::Kind kind, uint32_t apiBits)
{
    // API bits are part of the intern key. Zeroing them for namespaces that are not public or not
    // versioned lets equal URIs of one kind share an entry.
    const uint32_t bits = kind == Namespace::kPublic && isVersionedURI(uri) ? apiBits : 0;
    return Namespace::create(gc, defaultPrefixFor(uri), uri, kind, bits);
}

Namespace* AvmCore::newNamespaceWithCurrentApi(Atom prefix, String* uri, Namespace::Kind kind)
{
    const uint32_t bits = kind == Namespace::kPublic && isVersionedURI(uri) ? apiVersionOf(nullptr) : 0;
    return Namespace::create(gc, prefix, uri, kind, bits);
}

namespace {

// The URI of a QName value that names one, else null.
String* qnameUriOf(const AvmCore* core, Atom value)
{
    // Null means either that the value is no QName or that its QName has no URI; callers then fall
    // back to the value's string form.
    const ScriptObjectBase* qname = atomToQNameObject(value);
    if (!qname)
        return nullptr;
    const Atom uri = core->qnameUriAtom(*qname->qname());
    return uri == kNullStringAtom ? nullptr : static_cast<String*>(atomPointer(uri));
}

}  // namespace

// A namespace value passes on its prefix and URI, a QName only its URI, and any other value
// becomes the URI through its string form.
Namespace* AvmCore::newNamespaceFromAtom(Atom value, Namespace::Kind kind)
{
    if (atomKind(value) == kNamespaceType && !atomIsNull(value)) {
        const auto* ns = static_cast<const Namespace*>(atomPointer(value));
        return newNamespaceWithCurrentApi(ns->getPrefix(), ns->getURI(), kind);
    }
    if (String* uri = qnameUriOf(this, value))
        return newNamespaceWithCurrentApi(kUndefinedAtom, uri, kind);
    String* uri = internString(atomToString(value));
    return newNamespaceWithCurrentApi(defaultPrefixFor(uri), uri, kind);
}

Namespace* AvmCore::newNamespaceFromPrefixAndUri(Atom prefix, Atom uriValue, Namespace::Kind kind)
{
    String* uri = qnameUriOf(this, uriValue);
    if (!uri)
        uri = internString(atomToString(uriValue));
    const Atom empty = kEmptyString->toAtom();
    if (uri->isEmpty()) {
        // No prefix may stand for no namespace: the caller raises the error.
        if (prefix != kUndefinedAtom && !atomToString(prefix)->isEmpty())
            return nullptr;
        // An empty URI gets the empty prefix even when the caller gave none.
        return newNamespaceWithCurrentApi(empty, uri, kind);
    }
    // A prefix that is not a valid XML name, such as "1a", is dropped without an error and the
    // namespace is left with an undefined prefix.
    Atom kept = kUndefinedAtom;
    if (prefix != kUndefinedAtom && (prefix == empty || isXMLName(prefix)))
        kept = internString(atomToString(prefix))->toAtom();
    return newNamespaceWithCurrentApi(kept, uri, kind);
}

// Returns the matching entry's slot, or the empty slot where it would go. From slot 0 of 16 the
// probe visits 0, 7, 15, 8, with steps growing by one. The mask needs a power-of-two capacity, and
// an unsuccessful search ends only at an empty slot.
int32_t AvmCore::findNamespaceSlot(uintptr_t uriAndKind, uint32_t apiBits) const
{
    const auto mask = static_cast<uint32_t>(namespaceCapacity - 1);
    uint32_t slot = namespaceHash(uriAndKind) & mask;
    for (uint32_t k = 0;; slot = (slot + 7 + k++) & mask) {
        const Namespace* entry = namespaces[slot];
        if (!entry || (entry->uriAndKind() == uriAndKind && entry->apiBits() == apiBits))
            return static_cast<int32_t>(slot);
    }
}

// Returns the namespace to use, which may be an earlier equal one and not the argument, so callers
// must keep the result.
Namespace* AvmCore::internNamespace(Namespace* ns)
{
    assert(ns);
    // A null prefix marks a namespace private to one ABC block.
    if (atomIsNull(ns->getPrefix()))
        return ns;
    // Growing at four fifths full keeps empty slots for the probe: with 16 slots, 12 entries still
    // fit (60 < 64) and 13 trigger doubling (65 >= 64). It must precede the slot search, since a
    // rebuild moves entries.
    if (int64_t{5} * namespaceCount >= int64_t{4} * namespaceCapacity)
        rehashNamespaces(namespaceCapacity * 2);
    const int32_t slot = findNamespaceSlot(ns->uriAndKind(), ns->apiBits());
    if (Namespace* found = namespaces[slot])
        return found;
    ++namespaceCount;
    Krgc::storeCountedNoBarrier(&namespaces[slot], reinterpret_cast<uintptr_t>(ns));
    return ns;
}

// Entries are already distinct, so each goes to the first empty slot without a key comparison, and
// namespaceCount stays as it was. The capacity may equal the old one, as it does after a sweep.
void AvmCore::rehashNamespaces(int32_t capacity)
{
    Namespace** oldSlots = namespaces;
    const int32_t oldCapacity = namespaceCapacity;
    uintptr_t* slots = allocInternTable(capacity);
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (Namespace* ns = oldSlots[i])
            Krgc::storeCountedNoBarrier(&slots[firstEmptySlot(slots, capacity, namespaceHash(ns->uriAndKind()))],
                                        reinterpret_cast<uintptr_t>(ns));
    }
    // The old slots let go only after the new table holds its own counted references, so no
    // namespace's count drops to zero during the move.
    for (int32_t i = oldCapacity - 1; i >= 0; --i)
        Krgc::storeCountedNoBarrier(&oldSlots[i], 0);
    freeInternTable(oldSlots);
    namespaces = reinterpret_cast<Namespace**>(slots);
    namespaceCapacity = capacity;
}

// Reads mark bits, so it must run after marking and before the dead namespaces are freed.
void AvmCore::sweepInternedNamespaces()
{
    if (!namespaces)
        return;
    bool cleared = false;
    for (int32_t i = 0; i < namespaceCapacity; ++i) {
        Namespace* ns = namespaces[i];
        if (!ns || GC::isMarked(ns))
            continue;
        Krgc::storeCountedNoBarrier(&namespaces[i], 0);
        --namespaceCount;
        cleared = true;
    }
    // Without deleted markers a cleared slot would cut the probe sequences
    // that pass it: the table is rebuilt at its size.
    if (cleared)
        rehashNamespaces(namespaceCapacity);
}

void AvmCore::releaseInternedNamespaces()
{
    for (int32_t i = namespaceCapacity - 1; i >= 0; --i)
        Krgc::storeCountedNoBarrier(&namespaces[i], 0);
    freeInternTable(namespaces);
    // The null pointer makes a later sweep return at once. Interning must not follow, because the
    // slot search reads the table without testing it.
    namespaces = nullptr;
}

}  // namespace tolvane
