// The non-container display objects of a movie: Shape (vector shapes, and
// the class script draws on through graphics), MorphShape (shape tweens a
// timeline placed) and StaticText (text a timeline placed, read-only).
//
// Script may construct Shape; MorphShape and StaticText are made only for a
// node a timeline placed (their class objects are timeline-only, so content
// gets ArgumentError 2012 naming the class).
#pragma once

#include "api/display/DisplayObject.h"
#include "vm/gc/WriteBarrierRC.h"

namespace tolvane {

class GraphicsObject;
class String;

class ShapeObject final : public DisplayObject {
public:
    ShapeObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {}
    ~ShapeObject() override;

    // The shape's Graphics: made on first read, pointed at the shape's node
    // and kept, so that later reads return the same object.
    GraphicsObject* get_graphics();

private:
    Krgc::WriteBarrierRC<GraphicsObject*> m_graphics;
};

class MorphShapeObject final : public DisplayObject {
public:
    MorphShapeObject(VTable* vtable, ScriptObject* delegate);
};

class StaticTextObject final : public DisplayObject {
public:
    // The text record's share of the accounting.
    static constexpr uint64_t kTextBytes = 1056;

    StaticTextObject(VTable* vtable, ScriptObject* delegate);

    // The characters of the placed text, from the first to the last; lines
    // are separated by a newline for content of version 10 and later and run
    // together for older content. Null when the node yields no text.
    String* get_text();

    uint64_t bytesUsed() const override { return DisplayObject::bytesUsed() + kTextBytes; }
};

class ShapeClass final : public DisplayObjectClassBase {
public:
    explicit ShapeClass(VTable* cvtable) : DisplayObjectClassBase(cvtable) { timelineOnly = 0; }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<ShapeObject>(ivtable, prototype);
    }
};

class MorphShapeClass final : public DisplayObjectClassBase {
public:
    explicit MorphShapeClass(VTable* cvtable) : DisplayObjectClassBase(cvtable) { timelineOnly = 1; }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<MorphShapeObject>(ivtable, prototype);
    }
};

class StaticTextClass final : public DisplayObjectClassBase {
public:
    explicit StaticTextClass(VTable* cvtable) : DisplayObjectClassBase(cvtable) { timelineOnly = 1; }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StaticTextObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
