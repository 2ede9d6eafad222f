// SocketRecord: the core player keeps one per classic script object whose
// socket waits for its connection, in a singly linked list. A record is a
// root of the player's collector and is destroyed through its virtual
// destructor.
#pragma once

#include "platform/sockets/SocketScriptHandle.h"
#include "vm/gc/GCRoot.h"

class SocketRecord : public Krgc::GCRoot {
public:
    SocketRecord(Krgc::GC* gc, const SocketScriptHandle& handle)
        : Krgc::GCRoot(gc)
        , m_handle(handle)
    {
    }
    ~SocketRecord() override = default;

    const SocketScriptHandle& handle() const { return m_handle; }
    SocketRecord* next() const { return m_next; }
    void setNext(SocketRecord* next) { m_next = next; }

private:
    SocketScriptHandle m_handle;
    SocketRecord* m_next = nullptr;
};
