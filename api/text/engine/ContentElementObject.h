// The native side of ContentElement, the base of the text-engine elements
// (TextElement, GraphicElement and GroupElement): the element's text block,
// format, event mirror, group and rotation, and the four operations every
// element answers (setTextBlock, rawTextLength, rawTextValue, textValue).
//
// A text block holds one element as its content and passes itself down to
// every element below it; a group's children name it as their group. The
// text block asks the element tree for its text through the four operations,
// and an element asks its block to lay out again through the block requests
// (BlockRequests), which the text block's natives install: until they do, no
// element is in a block and no request is made.
//
// Element trees built by script can be deep: every walk over a tree keeps
// its own stack instead of recursing.
//
// Included by the compiled class library.
#pragma once

#include "api.slots.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ElementFormatObject;
class EventDispatcherObject;
class GroupElementObject;
class String;
class TextBlockObject;

class ContentElementObject : public ScriptObject {
public:
    static constexpr int32_t kClassId = 196;
    // The one character a graphic element stands for in the raw text.
    static constexpr uint16_t kGraphicElementChar = 0xFDEF;

    // What an element asks of the text block that holds it.
    struct BlockRequests {
        // The block's content element (null without one).
        ContentElementObject* (*content)(ScriptObject* block);
        // Invalidates the lines that hold [index, index + length) and the line
        // before the first of them.
        void (*invalidateCharRange)(ScriptObject* block, int32_t index, int32_t length);
        // Invalidates the line that holds index (quietly: none when no line
        // holds it), the line before it and every later line, and drops the
        // block's paragraph.
        void (*invalidateLinesFrom)(ScriptObject* block, int32_t index);
    };
    static void setBlockRequests(const BlockRequests* requests);
    static const BlockRequests* blockRequests();

    ContentElementObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives
    TextBlockObject* get_textBlock();
    int32_t get_textBlockBeginIndex();
    ElementFormatObject* get_elementFormat() { return m_elementFormat.value(); }
    void set_elementFormat(ElementFormatObject* value);
    EventDispatcherObject* get_eventMirror() { return m_eventMirror.value(); }
    void set_eventMirror(EventDispatcherObject* value) { m_eventMirror = value; }
    GroupElementObject* get_groupElement() { return m_groupElement.value(); }
    String* get_rawText() { return rawTextValue(); }
    String* get_text() { return textValue(); }
    String* get_textRotation();
    void set_textRotation(String* value);

    // ---- The element operations
    virtual void setTextBlock(ScriptObject* block) { m_textBlock = block; }
    virtual int32_t rawTextLength() { return 0; }
    virtual String* rawTextValue() { return nullptr; }
    virtual String* textValue() { return nullptr; }

    // ---- For the groups and the text engine
    int32_t rotation() const { return m_rotation; }
    // Whether the element or a group element enclosing it is rotated (false
    // for null); the walk ends at the first rotated one.
    static bool hasRotatedGroup(ContentElementObject* element);
    void setGroupElement(GroupElementObject* group);
    // Asks the block to lay out [begin index, + length) again; nothing
    // without a block or for an empty range.
    void requestRelayout(int32_t length);
    // Asks the block to lay out again from the line that holds index.
    void requestRelayoutFrom(int32_t index);
    // Whether this element is the content of its text block.
    bool isBlockContent();

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_textBlock;
    Krgc::WriteBarrierRC<ElementFormatObject*> m_elementFormat;
    Krgc::WriteBarrierRC<EventDispatcherObject*> m_eventMirror;
    Krgc::WriteBarrierRC<GroupElementObject*> m_groupElement;
    int32_t m_rotation = 0;

public:
    // The compiled class's own variable (userData), last in the native part.
    aot::api::ContentElementObjectSlots slots;
};

class ContentElementClass final : public ClassClosure {
public:
    explicit ContentElementClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<ContentElementObject>(ivtable, prototype);
    }

    aot::api::ContentElementClassSlots slots;
};

}  // namespace tolvane
