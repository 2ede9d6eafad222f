/*
 * Links display nodes into a tree of first-child and next-sibling pointers, and searches that tree
 * for a character by pointer identity.
 */
#include "player/display/SObject.h"

#include <vector>

void SObject::addChild(SObject* child) {
    child->m_parent = this;
    child->m_nextSibling = nullptr;
    // Following the address of each link lets an empty child list and a tail append share one
    // store.
    SObject** link = &m_firstChild;
    while (*link) {
        link = &(*link)->m_nextSibling;
    }
    *link = child;
}

bool SObject::showsCharacter(const SCharacter* character) const {
    // An explicit stack: a clip may hold very many children, very deep.
    std::vector<const SObject*> pending{this};
    while (!pending.empty()) {
        const SObject* node = pending.back();
        pending.pop_back();
        if (node->m_character == character) {
            return true;
        }
        for (const SObject* child = node->m_firstChild; child; child = child->m_nextSibling) {
            pending.push_back(child);
        }
    }
    return false;
}
