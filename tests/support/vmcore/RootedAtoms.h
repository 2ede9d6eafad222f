// Values a test keeps outside the collected heap for a while (the argument
// list of a call it makes, a table of cases): the list lives in a root
// segment of the collector, so that a collection on the way keeps them,
// whatever the collector's mode (a greedy collector collects at every
// allocation). A plain root would not do: strings and script objects are
// counted references, and the reaper of the zero-count table frees those
// that no count holds unless the stack or a root segment pins them; it never
// looks at plain roots. The list's length is fixed once made.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GC.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace tolvane {

class RootedAtoms {
public:
    RootedAtoms(Krgc::GC* gc, const std::vector<Atom>& values) : RootedAtoms(gc, values.data(), values.size()) {}
    RootedAtoms(Krgc::GC* gc, std::initializer_list<Atom> values) : RootedAtoms(gc, values.begin(), values.size()) {}
    // A list of `size` values, all `fill` at first, to be set one by one with
    // `set`: a caller that makes its values one at a time (each may allocate,
    // and so collect) keeps the ones already made here rather than in a list
    // of its own on the heap, which no collection looks at.
    RootedAtoms(Krgc::GC* gc, size_t size, Atom fill)
        : m_gc(gc),
          m_values(static_cast<Atom*>(gc->allocRCRootSegment(std::max<size_t>(size, 1) * sizeof(Atom)))),
          m_size(size)
    {
        std::fill(m_values, m_values + size, fill);
    }
    ~RootedAtoms() { m_gc->freeRCRootSegment(m_values); }
    RootedAtoms(const RootedAtoms&) = delete;
    RootedAtoms& operator=(const RootedAtoms&) = delete;

    Atom* data() { return m_values; }
    size_t size() const { return m_size; }
    Atom operator[](size_t i) const { return m_values[i]; }
    void set(size_t i, Atom value) { m_values[i] = value; }
    // A copy of the values (for a case table that keeps them in a list of
    // its own while this object keeps them alive).
    std::vector<Atom> values() const { return std::vector<Atom>(m_values, m_values + m_size); }

private:
    // The values are copied straight from the caller's list (on its stack
    // or in its heap list, which it still holds) into the segment: no
    // allocation of the collector comes between.
    RootedAtoms(Krgc::GC* gc, const Atom* values, size_t size)
        : m_gc(gc),
          m_values(static_cast<Atom*>(gc->allocRCRootSegment(std::max<size_t>(size, 1) * sizeof(Atom)))),
          m_size(size)
    {
        std::copy(values, values + size, m_values);
    }

    Krgc::GC* m_gc;
    Atom* m_values;
    size_t m_size;
};

}  // namespace tolvane
