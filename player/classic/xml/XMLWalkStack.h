// The stack that tree walks of the classic XML tree (cloning, printing) use
// instead of recursion, so that a tree of any depth is walked with constant
// machine stack. It lives in system memory under a collector root: what it
// holds stays alive even when script run by a walk (a toString of an
// attribute value) changes the tree.
#pragma once

#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <vector>

class XMLNode;

class XMLWalkStack {
public:
    struct Entry {
        XMLNode* node;
        // A second heap pointer of the walk (the copy of node, a name).
        void* other;
        // The next child of node to visit.
        uintptr_t nextChild;
        // A range of other's units (printing: the name its end tag repeats).
        int32_t start;
        int32_t length;
    };

    explicit XMLWalkStack(Krgc::GC* gc) : m_root(gc, nullptr, 0) {}
    XMLWalkStack(const XMLWalkStack&) = delete;
    XMLWalkStack& operator=(const XMLWalkStack&) = delete;

    bool empty() const { return m_entries.empty(); }
    Entry& top() { return m_entries.back(); }
    void push(XMLNode* node, void* other, int32_t start = 0, int32_t length = 0) {
        const Entry* before = m_entries.data();
        m_entries.push_back(Entry{node, other, 0, start, length});
        if (m_entries.data() != before || m_entries.size() == 1) {
            cover();
        }
    }
    void pop() { m_entries.pop_back(); }

private:
    void cover() { m_root.setRange(m_entries.data(), m_entries.capacity() * sizeof(Entry)); }

    std::vector<Entry> m_entries;
    Krgc::GCRoot m_root;
};
