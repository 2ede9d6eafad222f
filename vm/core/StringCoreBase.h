// What strings need of the virtual machine's core: its collector, the cached
// empty and one-character strings, the string "null", and interning. The core
// derives from this class; string code talks only to it, so that strings are
// built and tested before the core exists.
//
// The base is a root over the whole core object: the collector scans the
// cached strings (and every field of the derived core) at each collection. A
// core is therefore allocated with new, from fixed memory.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

class String;

class StringCoreBase : public Krgc::GCRoot {
public:
    // One cached string for every character code below 128.
    static constexpr int32_t kOneCharStringCount = 128;

    explicit StringCoreBase(Krgc::GC* gc);
    ~StringCoreBase() override;

    // The core of a collector (every collector has at most one core), or null.
    static StringCoreBase* of(const Krgc::GC* gc);

    // Interns a string: an equal string already interned is answered instead;
    // otherwise the string is detached from any master, marked interned and
    // entered.
    virtual String* internString(String* string) = 0;

    // The cached strings. While the core is built the one-character strings
    // come first and emptyString is set after them; the string creators
    // consult both caches only once emptyString is set.
    String* emptyString = nullptr;
    String* oneCharStrings[kOneCharStringCount] = {};
    String* nullString = nullptr;

    // The one-character string of a code below 128, or null while the caches
    // are not complete.
    String* cachedOneCharString(uint32_t code) const
    {
        return emptyString && code < kOneCharStringCount ? oneCharStrings[code] : nullptr;
    }

private:
    Krgc::GC* m_collector;
};

inline StringCoreBase* StringCoreBase::of(const Krgc::GC* gc)
{
    return gc->core();
}

}  // namespace tolvane
