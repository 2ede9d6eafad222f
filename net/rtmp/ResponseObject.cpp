/*
 * Keeps three intrusive singly linked lists: pending calls, remoting packets and connections.
 * Pending calls are owned by their list and deleted on removal, while packets and connections are
 * only linked and unlinked, leaving deletion to the caller. New calls and packets go in at the
 * head, so searches meet the newest first.
 */
#include "net/rtmp/ResponseObject.h"

#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/NetConnection.h"
#include "vm/gc/RCObject.h"

ResponseObject::ResponseObject(Krgc::GC* gc, Krgc::RCObject* responder, int32_t transactionId)
    : Krgc::GCRoot(gc)
    , responder(responder)
    , transactionId(transactionId)
{
    if (isObject(responder))
        responder->incrementRef();
}

ResponseObject::~ResponseObject() noexcept(false)
{
    if (isObject(responder))
        responder->decrementRef();
}

bool ResponseObject::isObject(const Krgc::RCObject* responder)
{
    const auto word = reinterpret_cast<uintptr_t>(responder);
    // 0 and 1 are markers rather than addresses; counting a reference on either would dereference
    // an invalid pointer.
    return word != 0 && word != 1;
}

void addPendingCall(ResponseObject** head, ResponseObject* record)
{
    record->next = *head;
    *head = record;
}

void clearPendingCalls(ResponseObject** head)
{
    while (ResponseObject* record = *head) {
        *head = record->next;
        // The record is already off the list here, so code reached from its destructor finds a
        // consistent list.
        delete record;
    }
}

Krgc::RCObject* findPendingCallById(ResponseObject* first, int32_t transactionId)
{
    for (ResponseObject* record = first; record; record = record->next) {
        // No reference is added for the caller. Removing the record gives up its own count, so a
        // caller that goes on using the responder must hold one first.
        if (record->transactionId == transactionId)
            return record->responder;
    }
    return nullptr;
}

bool removePendingCall(ResponseObject** head, int32_t transactionId)
{
    // link points at the pointer leading to the record, so the head needs no special case.
    for (ResponseObject** link = head; *link; link = &(*link)->next) {
        ResponseObject* record = *link;
        if (record->transactionId == transactionId) {
            *link = record->next;
            delete record;
            return true;
        }
    }
    return false;
}

void registerPacket(NetConnection* connection, FAPPacket* packet)
{
    packet->nextPacket = connection->remotingPackets;
    connection->remotingPackets = packet;
}

void unregisterPacket(NetConnection* connection, FAPPacket* packet)
{
    for (FAPPacket** link = &connection->remotingPackets; *link; link = &(*link)->nextPacket) {
        if (*link == packet) {
            *link = packet->nextPacket;
            packet->nextPacket = nullptr;
            break;
        }
    }
    // Remoting ends with the last packet; while one remains, serviceAll keeps skipping the
    // connection.
    if (!connection->remotingPackets)
        connection->isRemoting = false;
}

bool isObjectStillRegistered(NetConnection* connection, FAPPacket* packet)
{
    for (FAPPacket* p = connection->remotingPackets; p; p = p->nextPacket) {
        // Only addresses are compared and packet is never dereferenced, so the test also works for
        // a packet already deleted.
        if (p == packet)
            return true;
    }
    return false;
}

bool unlinkConnection(NetConnection** head, NetConnection* connection)
{
    for (NetConnection** link = head; *link; link = &(*link)->next) {
        if (*link == connection) {
            *link = connection->next;
            // The link is cleared, so a loop over the list must read next before unlinking.
            connection->next = nullptr;
            return true;
        }
    }
    return false;
}
