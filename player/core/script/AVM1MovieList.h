// The script core's list of every AVM1Movie object: a doubly linked list
// whose links the collector does not see, so that being listed keeps no
// movie alive. Each link is a GCHiddenPointer (the pointer plus a bias that
// puts it outside the address space; the bias alone is null), which neither
// hides nothing on 64 bits nor aliases a real address the way a link with
// only bit 31 inverted would. A member unlinks itself before it is freed.
#pragma once

#include "vm/gc/GCHiddenPointer.h"

namespace tolvane {

// The links a listed object embeds, and what its core asks of it.
struct AVM1MovieLinks {
    // The collector's object that embeds the links (its mark tells whether
    // the object lives on).
    virtual const void* listedObject() const { return this; }
    // The core's sweep found the object unmarked: it lets its node go.
    virtual void releaseListedNode() {}
    // The core goes first: the object leaves the list alone from now on.
    virtual void listOwnerGone() {}

    Krgc::GCHiddenPointer<AVM1MovieLinks*> next;
    Krgc::GCHiddenPointer<AVM1MovieLinks*> prev;
    bool listed = false;

protected:
    // Never destroyed through the links: the embedding object goes.
    ~AVM1MovieLinks() = default;
};

class AVM1MovieList {
public:
    // Links the member at the head (once; a listed member stays where it is).
    void link(AVM1MovieLinks* member)
    {
        if (!member || member->listed)
            return;
        AVM1MovieLinks* first = m_head.value();
        member->prev = nullptr;
        member->next = first;
        if (first)
            first->prev = member;
        m_head = member;
        member->listed = true;
    }
    // Takes the member out (nothing for one that is not listed).
    void unlink(AVM1MovieLinks* member)
    {
        if (!member || !member->listed)
            return;
        AVM1MovieLinks* before = member->prev.value();
        AVM1MovieLinks* after = member->next.value();
        if (before)
            before->next = after;
        else
            m_head = after;
        if (after)
            after->prev = before;
        member->next = nullptr;
        member->prev = nullptr;
        member->listed = false;
    }
    AVM1MovieLinks* first() const { return m_head.value(); }
    static AVM1MovieLinks* nextOf(const AVM1MovieLinks* member) { return member->next.value(); }
    // Calls visit for every member from the head.
    template <class Visit>
    void forEach(Visit visit) const
    {
        for (AVM1MovieLinks* m = m_head.value(); m; m = m->next.value())
            visit(m);
    }
    // The head's word as stored (the bias alone when the list is empty).
    uintptr_t headBits() const { return m_head.bits(); }

private:
    Krgc::GCHiddenPointer<AVM1MovieLinks*> m_head;
};

}  // namespace tolvane
