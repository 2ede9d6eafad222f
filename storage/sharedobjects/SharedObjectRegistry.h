// SharedObjectRegistry: the live shared objects of one player (newest first)
// with the serial counter and the cached storage roots. The core player owns
// one, services it every frame (mode 2) and at shut-down (mode 1: flush all),
// then destroys every object.
#pragma once

#include "storage/sharedobjects/SharedObjectPaths.h"

#include <cstdint>
#include <functional>
#include <string>

class ScriptObject;
class SharedObject;
class SharedObjectConnection;
class SharedObjectPlayerServices;
class WKMessage;


class SharedObjectRegistry {
public:
    // Service mode bits.
    static constexpr uint32_t kServiceFlush = 1;
    static constexpr uint32_t kServiceFrame = 2;

    explicit SharedObjectRegistry(SharedObjectPlayerServices* player);
    ~SharedObjectRegistry();
    SharedObjectRegistry(const SharedObjectRegistry&) = delete;
    SharedObjectRegistry& operator=(const SharedObjectRegistry&) = delete;

    SharedObject* find(const std::string& key, const std::string* remoteUri, bool persistent, bool secure) const;
    void add(SharedObject* object);
    void remove(SharedObject* object);
    void service(uint32_t mode);
    void destroyAll();

    // Makes, registers, resets and loads a local object from built paths
    // (getLocal's create after its own checks). make gives the record (the
    // script API's variant); null makes a plain one.
    SharedObject* createLocal(const SharedObjectPaths& paths, const SharedObjectContext& context,
                              const std::string& name, ScriptObject* object, bool secure,
                              const std::function<SharedObject*()>& make = {});

    // getRemote's create: makes and registers a remote object of the
    // reduced URI with the flags (kServerPersistent, kLocalCopy, kSecure);
    // the storage strings are taken from paths only with kLocalCopy, and
    // only then is the local copy loaded.
    SharedObject* createRemote(const SharedObjectPaths& paths, const SharedObjectContext& context,
                               const std::string& name, const std::string& remoteUri, ScriptObject* object,
                               uint16_t flags, const std::function<SharedObject*()>& make = {});

    // Storage roots 0 and 1, computed once (empty when unavailable).
    const std::string& root0();
    const std::string& root1();

    // ---- Remote objects (SharedObjectRemote.cpp)
    // The status code of a received message that could not be read whole.
    static constexpr const char* kBadMessageCode = "SharedObject.BadMessage";
    // A shared-object message the connection received (kind 15, 16 or 19
    // and its body): the object of that name connected to this connection
    // applies its events. False when the message was dropped: no such
    // object, a wrong AMF3 format byte, or broken bytes (then the object
    // hears a status of level "error" and nothing of the message is kept).
    bool dispatchRemoteMessage(uint8_t kind, const uint8_t* body, uint32_t length, SharedObjectConnection* connection);
    // The same for a received message record (its type and data).
    bool dispatchRemoteMessage(const WKMessage* message, SharedObjectConnection* connection);
    // Every object connected to the connection is disconnected.
    void connectionClosed(SharedObjectConnection* connection);
    // The frame's updates of the connected objects (not forced).
    void sendUpdates();

    SharedObjectPlayerServices* player() const { return m_player; }
    SharedObject* head() const { return m_head; }
    int nextSerial() { return m_serial++; }
    size_t size() const;

private:
    // The record both creates make: registered, its data not yet made.
    SharedObject* makeRecord(const SharedObjectPaths* paths, const SharedObjectContext& context,
                             const std::string& name, ScriptObject* object, uint16_t flags,
                             const std::function<SharedObject*()>& make);

    SharedObjectPlayerServices* m_player;
    SharedObject* m_head = nullptr;
    int m_serial = 0;
    std::string m_root0;
    std::string m_root1;
};
