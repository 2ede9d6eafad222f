// ScopeChain: the linked scope list of a running classic function, innermost
// first. Each link refers to its scope object through the object's strong
// handle and holds a count on the outer link (a value above 1; 0 and 1 are
// markers of the creator). The two words are the creator's; the second is 0
// when the link owns one count of its scope object.
#pragma once

#include "vm/gc/RCObject.h"

#include <cstdint>

class ScriptObjectStrongHandle;
class ScriptThread;

class ScopeChain final : public Krgc::RCObject {
public:
    // A chain of this many links is not extended.
    static constexpr int kMaxLinks = 16;

    ScopeChain(ScriptObjectStrongHandle* handle, ScopeChain* next, uintptr_t wordA, uintptr_t wordB);
    // Releases the scope object's count (second word 0), then the outer link.
    ~ScopeChain() override;

    // The first timeline along the chain (handles resolved without checking)
    // that is not the holder of the global objects.
    static ScriptThread* firstTimeline(const ScopeChain* chain);
    // Links from chain outwards.
    static int length(const ScopeChain* chain);

    ScriptObjectStrongHandle* handle() const { return m_handle; }
    ScopeChain* next() const { return isLink(m_next) ? reinterpret_cast<ScopeChain*>(m_next) : nullptr; }
    uintptr_t wordA() const { return m_wordA; }
    uintptr_t wordB() const { return m_wordB; }

private:
    static bool isLink(uintptr_t word) { return word > 1; }

    ScriptObjectStrongHandle* m_handle;
    uintptr_t m_next;
    uintptr_t m_wordA;
    uintptr_t m_wordB;
};
