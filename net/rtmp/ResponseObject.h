// ResponseObject: a call that waits for its answer, and the list operations
// of a connection's pending calls, its remoting packets and the player's
// connection list.
//
// The record is a root of the responder's collector over its own responder
// word, and counts a reference to the responder while it lives.
#pragma once

#include "vm/gc/GCRoot.h"

#include <cstdint>

class FAPPacket;
class NetConnection;
namespace Krgc {
class RCObject;
}

class ResponseObject : public Krgc::GCRoot {
public:
    // The responder values that are no object (0 and 1) are kept uncounted.
    ResponseObject(Krgc::GC* gc, Krgc::RCObject* responder, int32_t transactionId);
    ~ResponseObject() noexcept(false) override;


    Krgc::RCObject* responder;
    int32_t transactionId;
    ResponseObject* next = nullptr;

private:
    static bool isObject(const Krgc::RCObject* responder);
};

void addPendingCall(ResponseObject** head, ResponseObject* record);
void clearPendingCalls(ResponseObject** head);
// The responder of the newest record with the id, or null.
Krgc::RCObject* findPendingCallById(ResponseObject* first, int32_t transactionId);
bool removePendingCall(ResponseObject** head, int32_t transactionId);
void registerPacket(NetConnection* connection, FAPPacket* packet);
void unregisterPacket(NetConnection* connection, FAPPacket* packet);
bool isObjectStillRegistered(NetConnection* connection, FAPPacket* packet);
bool unlinkConnection(NetConnection** head, NetConnection* connection);
