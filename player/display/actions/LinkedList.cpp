/*
 * Keeps a chain of collector nodes, newest first, that walkers read through one shared cursor
 * cell. beginIteration points the cell at the head and Iterator::next advances it, so starting a
 * second walk also restarts the first.
 */
#include "player/display/actions/LinkedList.h"

void* LinkedList::Iterator::next(Cursor* cursor) {
    Node* node = cursor ? *cursor : nullptr;
    if (!node)
        return nullptr;
    *cursor = node->next.value();
    return node->data.value();
}

LinkedList::Cursor* LinkedList::beginIteration() {
    if (!cursor)
        cursor = new Cursor(nullptr);
    *cursor = head;
    return cursor;
}

void LinkedList::add(void* data) {
    auto* node = new (m_gc) Node();
    node->data = data;
    node->next = head;
    head = node;
    if (cursor)
        *cursor = nullptr;
}

void LinkedList::remove(void* data) {
    // The reset comes before the search, so a walk in progress ends even when no node holds data.
    if (cursor)
        *cursor = nullptr;
    Node* previous = nullptr;
    for (Node* node = head; node; previous = node, node = node->next.value()) {
        if (node->data.value() != data)
            continue;
        if (previous)
            previous->next = node->next.value();
        else
            head = node->next.value();
        node->next = nullptr;
        node->data = nullptr;
        Krgc::GC::freeObject(node);
        return;
    }
}

void LinkedList::destroy() {
    delete cursor;
    cursor = nullptr;
    head = nullptr;
}
