// The native side of ProductManager, which would install, update and launch
// companion products of the runtime's maker. No such product exists here:
// every native answers "not available" at once and no event is dispatched.
// The instance is an event dispatcher that keeps the shared flag its
// constructor was given and the last path a download asked for.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include <string>

namespace tolvane {

class String;

class ProductManagerObject final : public EventDispatcherObject {
public:
    ProductManagerObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // ---- Natives
    // The name is not used here.
    void ctor(String*, bool shared) { m_shared = shared; }
    bool get_running() const { return false; }
    bool get_installed() const { return false; }
    bool launch(String*) const { return false; }
    String* get_installedVersion() const { return nullptr; }
    // Nothing is downloaded; the path (null: none) is recorded.
    bool doDownload(String* caption, String* path);
    bool doSelfUpgrade(String*) const { return false; }

    bool shared() const { return m_shared; }
    // The path of the last download request ("null" for none).
    const std::string& lastDownloadPath() const { return m_lastPath; }

private:
    bool m_shared = false;
    std::string m_lastPath;
};

class ProductManagerClass final : public ClassClosure {
public:
    explicit ProductManagerClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<ProductManagerObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
