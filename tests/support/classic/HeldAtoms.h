// Classic values a test keeps between its calls: counted, and in collector
// roots. A count keeps an object from the reap of zero counts, not from a
// collection that cannot see where it is held, so a value kept only in a
// std::vector of counted atoms is swept by the first collection.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"

#include <cstddef>
#include <memory>
#include <vector>

class HeldAtoms {
public:
    explicit HeldAtoms(Krgc::GC* gc = nullptr) : m_gc(gc) {}

    // The collector of the blocks made from now on.
    void setCollector(Krgc::GC* gc) { m_gc = gc; }

    // The value, counted; it stays until clear.
    ScriptAtom hold(ScriptAtom value) { return (next() = value).atom(); }
    // A new empty slot, for values set in place (setCString, setDouble).
    RCScriptAtom& next()
    {
        if (m_count % Block::kAtoms == 0)
            m_blocks.push_back(std::make_unique<Block>(m_gc));
        return m_blocks.back()->atoms[m_count++ % Block::kAtoms];
    }
    // The k-th value held since the last clear.
    ScriptAtom at(size_t k) const { return m_blocks[k / Block::kAtoms]->atoms[k % Block::kAtoms].atom(); }
    size_t size() const { return m_count; }
    void clear()
    {
        m_blocks.clear();
        m_count = 0;
    }

private:
    struct Block {
        static constexpr size_t kAtoms = 256;
        explicit Block(Krgc::GC* gc) : root(gc, atoms, sizeof atoms) {}
        // Declared before the root: the root leaves the collector first.
        RCScriptAtom atoms[kAtoms];
        Krgc::GCRoot root;
    };

    Krgc::GC* m_gc;
    std::vector<std::unique_ptr<Block>> m_blocks;
    size_t m_count = 0;
};
