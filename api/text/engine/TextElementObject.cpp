/*
 * Keeps an element's text as a single string and replaces a range by joining a new string from the
 * pieces around it. After a change, the element asks its text block, when it has one, to lay out
 * again from a character index of the block.
 */
#include "api/text/engine/TextElementObject.h"

#include "api/display/DisplayObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

namespace tolvane {

DisplayList* displayListViewOf(DisplayObject* displayObject)
{
    return displayObject ? displayObject->getBroadcastPlayer() : nullptr;
}

int32_t TextElementObject::rawTextLength()
{
    String* text = m_text.value();
    return text ? text->length() : 0;
}

void TextElementObject::set_text(String* value)
{
    m_text = value;
    if (get_textBlock())
        requestRelayoutFrom(get_textBlockBeginIndex());
}

void TextElementObject::replaceTextImpl(int32_t begin, int32_t end, String* newText, bool invalidate)
{
    String* text = m_text.value();
    if (!text) {
        // A null text accepts only the range 0 to 0, which then simply sets the new text.
        if (begin != 0 || end != 0)
            textengine::throwRangeError(this, textengine::kIndexOutOfBounds);
        set_text(newText);
        return;
    }
    if (begin == end && (!newText || newText->isEmpty()))
        return;
    const int32_t length = text->length();
    // A begin above the end would repeat the characters between them.
    if (begin < 0 || begin > length || end < 0 || end > length || begin > end)
        textengine::throwRangeError(this, textengine::kIndexOutOfBounds);
    // With "abcdef", begin 2, end 4 and "XY", the pieces are "ab", "XY" and "ef"; a null newText
    // just drops "cd".
    String* joined = text->substringByIndex(0, begin);
    if (newText)
        joined = String::concat(joined, newText);
    joined = String::concat(joined, text->substringByIndex(end, length));
    m_text = joined;
    if (invalidate && get_textBlock()) {
        const int32_t start = get_textBlockBeginIndex();
        // begin counts from the element's start and the block wants its own index: 3 in an element
        // starting at 10 gives 13.
        requestRelayoutFrom(begin + start);
    }
}

TextElementClass::TextElementClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
