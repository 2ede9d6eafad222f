// Values a test keeps outside the collected heap for a while (the argument
// list of a call it makes, a table of cases): the list is rooted, so that a
// collection on the way keeps them, whatever the collector's mode (a greedy
// collector collects at every allocation). The list's length is fixed once
// made: the root covers its buffer.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCRoot.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace tolvane {

class RootedAtoms {
public:
    RootedAtoms(Krgc::GC* gc, std::vector<Atom> values)
        : m_values(std::move(values)), m_root(gc, m_values.data(), m_values.size() * sizeof(Atom))
    {
    }
    RootedAtoms(Krgc::GC* gc, std::initializer_list<Atom> values) : RootedAtoms(gc, std::vector<Atom>(values)) {}
    RootedAtoms(const RootedAtoms&) = delete;
    RootedAtoms& operator=(const RootedAtoms&) = delete;

    Atom* data() { return m_values.data(); }
    size_t size() const { return m_values.size(); }
    Atom operator[](size_t i) const { return m_values[i]; }
    const std::vector<Atom>& values() const { return m_values; }

private:
    std::vector<Atom> m_values;
    Krgc::GCRoot m_root;
};

}  // namespace tolvane
