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
    // A shape the player makes for a timeline's node keeps that node; any
    // other shape gets a node of its own (createShapeNode), without a
    // parent until a container adopts it.
    ShapeObject(VTable* vtable, ScriptObject* delegate);
    ~ShapeObject() override;

    // A new node for this shape: of the running movie's script-shape
    // character (65528, made on first need over the player's empty shape
    // data; a character the movie defines under that id is used as it is),
    // with no parent. Null without a running movie or player, or when the
    // character cannot be made. SecurityError 2000 without running code.
    SObject* createShapeNode();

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
