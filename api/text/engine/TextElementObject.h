// The native side of TextElement: a run of text with one format. Its raw
// text and its text are the same string; changing it asks the block to lay
// out again from the element's first line.
//
// Included by the compiled class library.
#pragma once

#include "api/text/engine/ContentElementObject.h"

class DisplayList;

namespace tolvane {

class DisplayObject;

// The display list that the cached surface of the object's node records (the text-field
// natives reach the list's focus through it): null without a node, or for a node on no
// display list.
DisplayList* displayListViewOf(DisplayObject* displayObject);

class TextElementObject final : public ContentElementObject {
public:
    static constexpr int32_t kClassId = 331;

    using ContentElementObject::ContentElementObject;

    void set_text(String* value);
    void replaceText(int32_t beginIndex, int32_t endIndex, String* newText)
    {
        replaceTextImpl(beginIndex, endIndex, newText, true);
    }
    // RangeError 2006, before any change, for a range outside the text, a
    // begin above the end, or a non-empty range on a null text.
    void replaceTextImpl(int32_t begin, int32_t end, String* newText, bool invalidate);

    int32_t rawTextLength() override;
    String* rawTextValue() override { return m_text.value(); }
    String* textValue() override { return m_text.value(); }

private:
    Krgc::WriteBarrierRC<String*> m_text;
};

class TextElementClass final : public ClassClosure {
public:
    explicit TextElementClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextElementObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
