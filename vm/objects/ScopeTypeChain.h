// The static types of the scopes a function, class or script sees: one
// Traits per captured scope, outermost first, bit 0 set for a with-scope.
// An extra entry may follow the visible scopes (fullSize = size + 1).
// Immutable once built.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace tolvane {

class Traits;

class ScopeTypeChain final : public Krgc::GCObject {
public:
    static constexpr uintptr_t kWithScope = 1;
    // Temporary entry arrays of createFromValues below this many bytes stay
    // on the machine stack.
    static constexpr size_t kStackEntryBytes = 4008;

    struct NewEntry {
        Traits* traits;
        bool isWith;
    };

    static ScopeTypeChain* create(Krgc::GC* gc, Traits* owner, const ScopeTypeChain* outer, const NewEntry* entries,
                                  uint32_t count, Traits* appended, Traits* extra);
    // The last withCount of the given Traits are with-scopes.
    static ScopeTypeChain* createFromValues(Krgc::GC* gc, Traits* owner, const ScopeTypeChain* outer,
                                            Traits* const* values, uint32_t count, uint32_t withCount,
                                            Traits* appended, Traits* extra);
    // The same chain for another owner (this one when the owner matches).
    ScopeTypeChain* cloneWithNewOwner(Krgc::GC* gc, Traits* owner) const;

    uint32_t size() const { return m_size; }
    uint32_t fullSize() const { return m_fullSize; }
    Traits* owner() const { return m_owner; }
    uintptr_t entryWord(uint32_t index) const { return entries()[index]; }
    Traits* traitsAt(uint32_t index) const { return reinterpret_cast<Traits*>(entries()[index] & ~kWithScope); }
    bool isWithAt(uint32_t index) const { return entries()[index] & kWithScope; }
    // Sizes and entry words equal (not the owner).
    bool equals(const ScopeTypeChain* other) const;

private:
    ScopeTypeChain(uint32_t size, uint32_t fullSize, Traits* owner) : m_size(size), m_fullSize(fullSize)
    {
        m_owner = owner;
    }
    static ScopeTypeChain* allocate(Krgc::GC* gc, uint32_t size, uint32_t fullSize, Traits* owner);
    uintptr_t* entries() const { return reinterpret_cast<uintptr_t*>(const_cast<ScopeTypeChain*>(this) + 1); }
    void setEntry(Krgc::GC* gc, uint32_t index, uintptr_t word);

    uint32_t m_size;
    uint32_t m_fullSize;
    Krgc::WriteBarrier<Traits*> m_owner;
};

static_assert(sizeof(ScopeTypeChain) % sizeof(uintptr_t) == 0, "the entries follow the header");

}  // namespace tolvane
