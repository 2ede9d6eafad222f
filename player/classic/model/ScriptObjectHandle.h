// ScriptObjectHandle: a reference to a classic object that does not keep it,
// through the collector's weak reference. Handle atoms (kind 3) and scope
// chains refer to objects through their object's strong handle.
//
// A handle made for a timeline's object keeps the timeline's target path, so
// that a timeline removed and made again at the same path can be found once
// the path can be resolved (by the core player). The re-resolution byte is 1
// after construction; the movie's request for debugging information clears
// it on its script object's handle.
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace Krgc {
class GCWeakRef;
}

class ScriptObject;

class ScriptObjectHandle : public Krgc::GCFinalizedObject {
public:
    explicit ScriptObjectHandle(ScriptObject* obj);
    // Frees the path and clears the path and the weak reference.
    ~ScriptObjectHandle() override;

    // The object, or null when it is gone or, with checking on, when the
    // running script may not reach it. A timeline object that is gone is
    // looked for again by its target path (a timeline made again at the same
    // path) while re-resolution is on.
    ScriptObject* getObject(bool noCheck) const;
    // Whether the object this handle was made for still lives (no path
    // resolution, no check).
    bool referentLives() const;
    const char* path() const { return m_path; }
    uint8_t reresolve() const { return m_reresolve; }
    void setReresolve(uint8_t on) { m_reresolve = on; }
    // Forgets the object (its destruction detaches its handles).
    void detach();

protected:
    WriteBarrier<Krgc::GCWeakRef*> m_weakRef;
    char* m_path = nullptr;
    uint8_t m_reresolve = 1;
};
