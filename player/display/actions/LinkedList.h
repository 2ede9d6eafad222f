// LinkedList: the small list of the player's registries (intervals, style
// sheets, text renderers, the script core's queued work). Nodes live on the
// collector; the list has one cursor cell shared by every walker, and any
// insertion or removal resets it to the end, so a walk in progress stops
// instead of reading a changed chain.
//
// The list itself lives in plain memory: its owner keeps the nodes reachable
// by rooting the list (a Krgc::GCRoot over it).
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

class LinkedList {
public:
    struct Node : public Krgc::GCObject {
        WriteBarrier<void*> data;
        WriteBarrier<Node*> next;
    };
    // The one-word cell every walk reads and advances.
    using Cursor = Node*;

    class Iterator {
    public:
        // The data of the node the cursor names (null at the end); the
        // cursor moves to the node's next.
        static void* next(Cursor* cursor);
    };

    explicit LinkedList(Krgc::GC* gc) : m_gc(gc) {}
    ~LinkedList() { destroy(); }
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    // The cursor cell (made on first use) set to the head.
    Cursor* beginIteration();
    // A new node in front; a walk in progress ends.
    void add(void* data);
    // The first node holding data is unlinked and freed; a walk in progress
    // ends.
    void remove(void* data);
    // Frees the cursor cell and forgets the nodes.
    void destroy();

    Node* head = nullptr;
    Krgc::GC* m_gc;
    Cursor* cursor = nullptr;
};
