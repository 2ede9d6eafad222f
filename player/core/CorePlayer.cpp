#include "player/core/CorePlayer.h"

#include "platform/SocketRecord.h"
#include "vm/gc/GCWeakRef.h"

CorePlayer::~CorePlayer()
{
    while (SocketRecord* record = m_socketRecords) {
        m_socketRecords = record->next();
        delete record;
    }
}

void CorePlayer::addSocketRecord(SocketRecord* record)
{
    record->setNext(m_socketRecords);
    m_socketRecords = record;
}

bool CorePlayer::removeSocketRecord(const void* scriptObject)
{
    SocketRecord* head = m_socketRecords;
    if (!head)
        return false;
    if (resolveSocketScriptHandle(head->handle()) == scriptObject) {
        m_socketRecords = head->next();
        delete head;
        return true;
    }
    for (SocketRecord* previous = head; SocketRecord* current = previous->next(); previous = current) {
        if (resolveSocketScriptHandle(current->handle()) != scriptObject)
            continue;
        const Krgc::GCWeakRef* weak = current->handle().weakRef;
        const bool alive = weak && weak->get();
        previous->setNext(current->next());
        current->setNext(nullptr);
        delete current;
        return alive;
    }
    return false;
}
