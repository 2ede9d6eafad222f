// The native side of MouseCursorData: a native cursor's bitmaps, hot spot and
// frame rate, kept in the object itself; and its class object.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

class PointObject;

class MouseCursorDataObject final : public ScriptObject {
public:
    MouseCursorDataObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~MouseCursorDataObject() override { data = nullptr; }

    // ---- Natives
    // The bitmap vector, stored and returned unchanged (null included).
    ScriptObject* get_data() const { return data.value(); }
    void set_data(ScriptObject* value) { data = value; }
    // A new Point of the hot spot on each read.
    PointObject* get_hotSpot();
    // TypeError 2007 naming "hotSpot" for null; copies x and y.
    void set_hotSpot(PointObject* value);
    double get_frameRate() const { return frameRate; }
    void set_frameRate(double value) { frameRate = value; }

    Krgc::WriteBarrierRC<ScriptObject*> data;
    double hotSpotX = 0;
    double hotSpotY = 0;
    double frameRate = 0;
};

class MouseCursorDataClass final : public ClassClosure {
public:
    explicit MouseCursorDataClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<MouseCursorDataObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
