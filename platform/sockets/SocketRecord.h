// SocketRecord: the core player keeps one per connect attempt of a classic
// script object that awaits its result, in a singly linked list. A record
// is a root of the player's collector (its weak reference stays alive with
// it) and is destroyed through its virtual destructor.
#pragma once

#include "platform/sockets/SocketScriptHandle.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

class SocketRecord : public Krgc::GCRoot {
public:
    SocketRecord(Krgc::GC* gc, const SocketScriptHandle& handle, int32_t deadline = 0)
        : Krgc::GCRoot(gc)
        , m_deadline(deadline)
        , m_handle(handle)
    {
    }
    ~SocketRecord() override = default;

    const SocketScriptHandle& handle() const { return m_handle; }
    SocketRecord* next() const { return m_next; }
    void setNext(SocketRecord* next) { m_next = next; }

    // When the attempt times out, on the elapsed-milliseconds clock.
    int32_t deadline() const { return m_deadline; }
    // A first failure marks the record; the report waits for a second one or
    // for the deadline.
    bool failed() const { return m_failed; }
    void setFailed(bool failed) { m_failed = failed; }
    bool timedOut() const { return m_timedOut; }
    void setTimedOut(bool timedOut) { m_timedOut = timedOut; }

private:
    int32_t m_deadline;
    bool m_failed = false;
    bool m_timedOut = false;
    SocketScriptHandle m_handle;
    SocketRecord* m_next = nullptr;
};
