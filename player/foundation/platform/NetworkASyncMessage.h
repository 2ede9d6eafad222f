// A message from a worker thread to a receiver on the main thread.
//
// A concrete message type Msg derives from NetworkASyncMessage<Msg, Owner>,
// where Owner is the receiver class (deriving from NetworkASync), and carries
// its own payload. On delivery the receiver is converted to Owner and its
// handleMessage overload for Msg runs:
//
//     struct DataMessage : NetworkASyncMessage<DataMessage, MySocket> { ... };
//     void MySocket::handleMessage(DataMessage* message);
//
// Messages are plain allocations outside the collected heap. The manager owns
// every posted message and deletes it after delivery or when it drops it.
#pragma once

#include "player/foundation/platform/NetworkASync.h"

#include <cstddef>

class NetworkASyncMessageImpl {
public:
    NetworkASyncMessageImpl() = default;
    virtual ~NetworkASyncMessageImpl() = default;
    NetworkASyncMessageImpl(const NetworkASyncMessageImpl&) = delete;
    NetworkASyncMessageImpl& operator=(const NetworkASyncMessageImpl&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    virtual void deliver(NetworkASync* receiver) = 0;

    NetworkASyncMessageImpl* m_next = nullptr;
    // The id of the receiver, stamped when the message is posted.
    int m_clientId = 0;
};

template <class Msg, class Owner>
class NetworkASyncMessage : public NetworkASyncMessageImpl {
public:
    void deliver(NetworkASync* receiver) override
    {
        static_cast<Owner*>(receiver)->handleMessage(static_cast<Msg*>(this));
    }
};
