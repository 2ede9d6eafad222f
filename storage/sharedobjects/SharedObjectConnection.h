// What a remote shared object needs of the network connection it is
// connected to: the connection's URI, its object encoding, its security
// context, its millisecond timer (the network timer: update pacing and
// time stamps) and the sending of one shared-object message. The RTMP
// connection implements it; the store's tests answer with a recording one.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class SecurityContext;

class SharedObjectConnection {
public:
    // Message kinds of shared-object messages.
    static constexpr uint8_t kKindAmf3 = 16;
    static constexpr uint8_t kKindAmf0 = 19;
    // Received messages of these kinds carry the AMF3 format byte.
    static constexpr uint8_t kKindAmf3Data = 15;

    virtual ~SharedObjectConnection() = default;
    virtual std::string sharedObjectConnectionUri() = 0;
    virtual uint32_t sharedObjectConnectionEncoding() = 0;
    virtual SecurityContext* sharedObjectConnectionContext() = 0;
    virtual uint32_t sharedObjectNetworkTimer() = 0;
    // Sends one message of the kind; the bytes are the body (the format
    // byte included for the AMF3 kind).
    virtual void sendSharedObjectMessage(uint8_t kind, const uint8_t* body, uint32_t length) = 0;
};
