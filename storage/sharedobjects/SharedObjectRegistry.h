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
class SharedObjectPlayerServices;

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

    // Storage roots 0 and 1, computed once (empty when unavailable).
    const std::string& root0();
    const std::string& root1();

    SharedObjectPlayerServices* player() const { return m_player; }
    SharedObject* head() const { return m_head; }
    int nextSerial() { return m_serial++; }
    size_t size() const;

private:
    SharedObjectPlayerServices* m_player;
    SharedObject* m_head = nullptr;
    int m_serial = 0;
    std::string m_root0;
    std::string m_root1;
};
