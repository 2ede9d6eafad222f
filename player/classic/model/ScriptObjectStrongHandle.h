// ScriptObjectStrongHandle: the handle an object keeps in its info record and
// every handle atom of it points to. Besides the weak reference it holds the
// object itself, so marking through a handle atom keeps the object; the
// object's destruction detaches it.
#pragma once

#include "player/classic/model/ScriptObjectHandle.h"

class ScriptObjectStrongHandle final : public ScriptObjectHandle {
public:
    explicit ScriptObjectStrongHandle(ScriptObject* obj) : ScriptObjectHandle(obj), m_object(obj) {}
    // Clears the object pointer, then what every handle clears.
    ~ScriptObjectStrongHandle() override { m_object = nullptr; }

    ScriptObject* object() const { return m_object; }
    void detachStrong() {
        m_object = nullptr;
        detach();
    }

private:
    ScriptObject* m_object;
};
