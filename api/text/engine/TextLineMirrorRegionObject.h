// The native side of TextLineMirrorRegion: one rectangle of a text line
// covered by a content element that names an event mirror. The regions of
// one element are linked across the lines of its block (previous and next
// region); the line forwards the mouse events over a region to its mirror.
// Only lines make regions: script cannot construct one.
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ContentElementObject;
class EventDispatcherObject;
class RectangleObject;
class TextLineObject;

class TextLineMirrorRegionObject final : public ScriptObject {
public:
    static constexpr int32_t kClassId = 216;
    // "The TextLine is INVALID and cannot be used to access the current
    // state of the TextBlock."
    static constexpr int32_t kInvalidLineError = 2160;

    TextLineMirrorRegionObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ---- Natives
    TextLineObject* get_textLine() { return m_textLine.value(); }
    TextLineMirrorRegionObject* get_nextRegion() { return m_nextRegion.value(); }
    TextLineMirrorRegionObject* get_previousRegion() { return m_previousRegion.value(); }
    EventDispatcherObject* get_mirror() { return m_mirror.value(); }
    // IllegalOperationError 2160 while the region's line is not "valid".
    ContentElementObject* get_element() { return elementChecked(false); }
    RectangleObject* get_bounds() { return m_bounds.value(); }

    // ---- For the line
    // The element while the line is "valid"; otherwise null when quiet, else
    // IllegalOperationError 2160.
    ContentElementObject* elementChecked(bool quiet);
    // The element as stored, whatever the line's validity.
    ContentElementObject* element() const { return m_element.value(); }
    void fill(TextLineObject* line, TextLineMirrorRegionObject* previous, EventDispatcherObject* mirror,
              ContentElementObject* element, RectangleObject* bounds);
    void setNextRegion(TextLineMirrorRegionObject* region) { m_nextRegion = region; }
    // The pointer was inside at the last "mouseMove".
    bool over = false;

private:
    Krgc::WriteBarrierRC<TextLineObject*> m_textLine;
    Krgc::WriteBarrierRC<TextLineMirrorRegionObject*> m_nextRegion;
    Krgc::WriteBarrierRC<TextLineMirrorRegionObject*> m_previousRegion;
    Krgc::WriteBarrierRC<EventDispatcherObject*> m_mirror;
    Krgc::WriteBarrierRC<ContentElementObject*> m_element;
    Krgc::WriteBarrierRC<RectangleObject*> m_bounds;
};

class TextLineMirrorRegionClass final : public ClassClosure {
public:
    explicit TextLineMirrorRegionClass(VTable* cvtable);
    // Script cannot construct a region: ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextLineMirrorRegionObject>(ivtable, prototype);
    }
    // A region made without running script code.
    TextLineMirrorRegionObject* newRegion();
};

}  // namespace tolvane
