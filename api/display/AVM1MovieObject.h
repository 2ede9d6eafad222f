// The native side of AVM1Movie: the display object that stands for a movie
// whose scripts use the classic object model. Scripting across the two models
// is not offered here: the interoperation natives answer "not available" and
// do nothing, and the compiled call and addCallback raise 2014.
//
// Every object is listed in its script core (AVM1MovieList, links the
// collector does not follow). The core releases the node of each listed
// object the collector did not mark before the sweep, and tells the listed
// objects when it goes first (coreGone), so that they leave its list alone.
//
// Included by the compiled class library, which sees the generated slot
// structures (the instance ends with the class's declared slots).
#pragma once

#include "api/display/DisplayObject.h"
#include "player/core/script/AVM1MovieList.h"
#include "vm/gc/WriteBarrierRC.h"

#include "api.slots.h"

class SObject;

namespace tolvane {

class ByteArrayObject;
class FunctionObject;
class PlayerAvmCore;

class AVM1MovieObject final : public DisplayObject, public AVM1MovieLinks {
public:
    static constexpr int32_t kOwnClassId = 407;

    AVM1MovieObject(VTable* vtable, ScriptObject* delegate);
    ~AVM1MovieObject() override;

    // ---- Natives
    bool get__interopAvailable() { return false; }
    void _callAS2(String* functionName, ByteArrayObject* arguments)
    {
        (void)functionName;
        (void)arguments;
    }
    void _setCallAS3(FunctionObject* closure) { (void)closure; }

    // ---- Operations
    // Detaches the node: its timeline is unloaded through the display list
    // (the node's in-transition flag marks the unload while it runs; a
    // refused unload clears it again), then the object forgets the node.
    void releaseNode();
    // The script core went before this object: its list is gone.
    void markCoreGone() { m_coreGone = true; }
    bool coreGone() const { return m_coreGone; }
    AVM1MovieLinks* links() { return this; }
    const void* listedObject() const override { return static_cast<const DisplayObject*>(this); }
    void releaseListedNode() override { releaseNode(); }
    void listOwnerGone() override { markCoreGone(); }

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_callTarget;
    // The core whose list holds this object (kept: at a sweep the class
    // that leads to it may be gone already).
    PlayerAvmCore* m_core = nullptr;
    bool m_coreGone = false;
    Atom m_value = kNullObjectAtom;

public:
    aot::api::AVM1MovieObjectSlots slots;
};

// Content cannot construct the class: an AVM1Movie is made only for a node
// that waits for it (createAVM1MovieForNode).
class AVM1MovieClass final : public DisplayObjectClassBase {
public:
    explicit AVM1MovieClass(VTable* cvtable) : DisplayObjectClassBase(cvtable) { timelineOnly = 1; }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<AVM1MovieObject>(ivtable, prototype);
    }
};

// A new AVM1Movie bound to the node: the node waits in the core for the
// display-object constructor while the class is constructed, and is taken
// back afterwards, also when construction raises (the error goes on).
AVM1MovieObject* createAVM1MovieForNode(PlayerAvmCore* core, SObject* node);

}  // namespace tolvane
