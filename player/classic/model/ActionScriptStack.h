// ActionScriptStack: the player's argument stack. Arguments of classic calls
// are pushed here (the first argument last, so that it is on top) and
// results popped from here.
//
// The atoms are not counted. Their array lives in a root segment of the
// collector: it is marked through at every collection and pins the counted
// objects it holds at every reap, so a new object handed back on the stack
// survives until its receiver stores it.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

namespace Krgc {
class GC;
}

class ActionScriptStack {
public:
    static constexpr int32_t kFirstCapacity = 128;

    explicit ActionScriptStack(Krgc::GC* gc) : m_gc(gc) {}
    ~ActionScriptStack();
    ActionScriptStack(const ActionScriptStack&) = delete;
    ActionScriptStack& operator=(const ActionScriptStack&) = delete;

    // The most atoms the stack holds (the collector's item limit).
    static constexpr int64_t kMaxItems = int64_t{1} << 27;

    // Capacity 128 when empty, else doubled, new slots undefined.
    void push(ScriptAtom value);
    // Room for more atoms: false (the stack unchanged) when the total would
    // pass kMaxItems or the memory cannot be had.
    bool reserve(int64_t more);
    // The top atom (its slot reset to undefined); undefined when empty.
    ScriptAtom pop();
    // The atom depth below the top (0 the top), undefined beyond.
    ScriptAtom peek(int32_t depth) const;
    // Empties the stack and gives its item array (a root segment of the
    // collector) back, so the collector no longer walks it; a later push
    // starts again at the first capacity.
    void releaseItems();

    int32_t m_iCount = 0;
    int32_t m_iAllocSize = 0;
    ScriptAtom* m_atoms = nullptr;

private:
    Krgc::GC* m_gc;
};
