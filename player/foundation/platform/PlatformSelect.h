// The select loop over the system's poll: any number of events, any
// descriptor number. A wait reports one ready event, the first in list
// order; other ready events are reported by later waits.
//
// The wake-up protocol: a thread that wants the loop's owner to look at its
// state signals the owner's wake-up event (one byte into its pipe); the wait
// returns that event's position and has already read the byte. Each signal
// wakes one wait.
#pragma once

#include "player/foundation/platform/CoreSelect.h"

class PlatformPrimitiveSocketUDP;

class PlatformSelect : public CoreSelect {
public:
    int wait(int timeoutMs, bool* failed) override;
};

class PlatformSelectEvent : public CoreSelectEvent {
public:
    // Creates the pipe (non-blocking, close-on-exec). When it cannot be
    // created the event holds no descriptors and waits skip it.
    PlatformSelectEvent();
    ~PlatformSelectEvent() override;
    PlatformSelectEvent(const PlatformSelectEvent&) = delete;
    PlatformSelectEvent& operator=(const PlatformSelectEvent&) = delete;

    bool consume() override;
    bool signal() override;
    int descriptor() const override { return m_readFd; }

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

class PlatformSelectSocket : public CoreSelectSocket {
public:
    explicit PlatformSelectSocket(PlatformPrimitiveSocketUDP* socket = nullptr) : m_socket(socket) {}

    virtual void setSocket(PlatformPrimitiveSocketUDP* socket) { m_socket = socket; }
    PlatformPrimitiveSocketUDP* socket() const { return m_socket; }
    int descriptor() const override;

private:
    PlatformPrimitiveSocketUDP* m_socket;
};
