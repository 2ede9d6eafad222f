// The native side of the ActionScript LocalConnection. On this platform the
// class is compiled and calls no natives (connections between players are
// the classic LocalConnection's): the native pair only creates, holds and
// destroys the instance state, so that content can construct
// LocalConnection objects, add listeners to them and let them be collected.
// Included by the API block's ids header, which sees the generated slot
// structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

// A domain the instance allows, in a singly linked list.
struct LocalConnectionAllowedDomain {
    UrlResolution url;
    LocalConnectionAllowedDomain* next = nullptr;
};

// A reference-counted buffer shared with the instance: its count is the
// third word.
struct LocalConnectionSharedBuffer {
    static constexpr int kCountWord = 2;
    uint32_t words[3] = {};
};

class LocalConnectionObject final : public EventDispatcherObject {
public:
    // The event dispatcher's construction, then the fields: the client is
    // the instance itself, no allowed domain, no shared buffer.
    LocalConnectionObject(VTable* vtable, ScriptObject* delegate);
    // Releases the shared buffer and the allowed domains, clears the Atom
    // field and the client, then the event dispatcher's destruction runs.
    ~LocalConnectionObject() override;

    // The client: the instance itself until another object is stored.
    ScriptObject* client() const
    {
        ScriptObject* other = m_client.value();
        return other ? other : const_cast<LocalConnectionObject*>(this);
    }
    void setClient(ScriptObject* client);
    const LocalConnectionAllowedDomain* allowedDomains() const { return m_allowedHead; }
    // Appends a domain to the allowed list (the list the other platforms'
    // allowDomain fills; nothing fills it here).
    void appendAllowedDomain(const UrlResolution& url);
    // Takes a reference to the buffer (its count goes up).
    void shareBuffer(LocalConnectionSharedBuffer* buffer);
    const LocalConnectionSharedBuffer* sharedBuffer() const { return m_sharedBuffer; }
    Atom stateAtom() const { return m_stateAtom; }

private:
    void releaseSharedBuffer();

    // Another client than the instance (counted); null while the client is
    // the instance itself.
    Krgc::WriteBarrierRC<ScriptObject*> m_client;
    LocalConnectionAllowedDomain* m_allowedHead = nullptr;
    LocalConnectionAllowedDomain* m_allowedTail = nullptr;
    LocalConnectionSharedBuffer* m_sharedBuffer = nullptr;
    bool m_connected = false;
    bool m_perUser = false;
    Atom m_stateAtom = 1;

public:
    // The compiled class's slots (stubProperties), embedded as the last member.
    aot::api::LocalConnectionObjectSlots slots;
};

class LocalConnectionClass final : public ClassClosure {
public:
    explicit LocalConnectionClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
