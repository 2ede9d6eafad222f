// The platform-neutral select loop: a list of events that one wait watches.
// An event is either a wake-up event with a descriptor of its own, which any
// thread may signal, or a socket whose descriptor is read at each wait.
#pragma once

class CoreSelectEventBase {
public:
    virtual ~CoreSelectEventBase() = default;
    // True for events with their own descriptor (wake-ups), false for
    // sockets.
    virtual bool hasOwnDescriptor() const = 0;
    // Takes what made the event ready (a wake-up reads its byte); false when
    // that failed.
    virtual bool consume() = 0;
    // Makes a waiting select return this event (wake-ups only); true when the
    // signal was sent.
    virtual bool signal() = 0;
    // The descriptor a wait watches for reading, or -1 for none.
    virtual int descriptor() const = 0;

    CoreSelectEventBase* m_next = nullptr;
    // The 1-based position in the list, rewritten by every wait.
    int m_index = 0;
};

class CoreSelectEvent : public CoreSelectEventBase {
public:
    bool hasOwnDescriptor() const override { return true; }
};

class CoreSelectSocket : public CoreSelectEventBase {
public:
    bool hasOwnDescriptor() const override { return false; }
    bool consume() override { return true; }
    bool signal() override { return false; }
};

class CoreSelect {
public:
    virtual ~CoreSelect() = default;
    // Waits at most the milliseconds for one event to become ready: answers
    // its position (1-based), or 0 after the time-out or a failure (which
    // sets the flag).
    virtual int wait(int timeoutMs, bool* failed) = 0;

    // The head of the events list; its owner builds and keeps it.
    CoreSelectEventBase* m_events = nullptr;
};
