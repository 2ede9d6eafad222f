// The collector's doubly linked lists whose nodes carry their own links
// (roots, callbacks, root segments, the free-block lists of an allocator):
// nodes are linked at the head and unlinked from anywhere.
#pragma once

namespace Krgc {

template <class Node, Node* Node::*Next = &Node::next, Node* Node::*Prev = &Node::prev>
struct IntrusiveList {
    static void linkAtHead(Node*& head, Node* node)
    {
        node->*Prev = nullptr;
        node->*Next = head;
        if (head)
            head->*Prev = node;
        head = node;
    }

    // Answers false (and changes nothing) when the node is not linked in
    // the list that head starts.
    static bool unlink(Node*& head, Node* node)
    {
        if (node->*Prev)
            (node->*Prev)->*Next = node->*Next;
        else if (head == node)
            head = node->*Next;
        else
            return false;
        if (node->*Next)
            (node->*Next)->*Prev = node->*Prev;
        node->*Next = nullptr;
        node->*Prev = nullptr;
        return true;
    }
};

}  // namespace Krgc
