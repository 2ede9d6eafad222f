// The native side of GroupElement: an ordered list of child elements, kept
// in a Vector.<ContentElement> the group owns (never the vector a caller
// gave). The tree operations check everything before they change anything:
// a refused call leaves the elements, their links and the text block as
// they were.
//
// Included by the compiled class library.
#pragma once

#include "api/text/engine/ContentElementObject.h"

namespace tolvane {

class ObjectVectorObject;
class TextElementObject;

class GroupElementObject final : public ContentElementObject {
public:
    static constexpr int32_t kClassId = 330;

    using ContentElementObject::ContentElementObject;

    // ---- Natives
    int32_t get_elementCount();
    ContentElementObject* getElementAt(int32_t index);
    ContentElementObject* getElementAtCharIndex(int32_t charIndex);
    void setElements(ScriptObject* value);
    ScriptObject* replaceElements(int32_t beginIndex, int32_t endIndex, ScriptObject* newElements);
    TextElementObject* splitTextElement(int32_t elementIndex, int32_t splitIndex);
    TextElementObject* mergeTextElements(int32_t beginIndex, int32_t endIndex);
    GroupElementObject* groupElements(int32_t beginIndex, int32_t endIndex);
    void ungroupElements(int32_t groupIndex);

    // ---- The element operations, over the whole subtree
    void setTextBlock(ScriptObject* block) override;
    int32_t rawTextLength() override;
    String* rawTextValue() override;
    String* textValue() override;

    // ---- For the text engine
    ObjectVectorObject* elements() { return m_elements.value(); }
    uint32_t childCount();
    ContentElementObject* childAt(uint32_t index);
    // Whether the list holds a text element with a rotation, at any depth.
    static bool containsRotatedText(ObjectVectorObject* list);

private:
    // ArgumentError 2004 unless the list may become children of this group.
    void checkAcceptance(ObjectVectorObject* list);
    ObjectVectorObject* newElementVector();
    // The shared step of the tree operations: entries [begin, end) replaced
    // by the list's; answers the removed entries (null when the group had no
    // list and it took the new one whole).
    ObjectVectorObject* replaceRange(int32_t begin, int32_t end, ObjectVectorObject* list, bool invalidate,
                                     bool detach);

    Krgc::WriteBarrierRC<ObjectVectorObject*> m_elements;
};

class GroupElementClass final : public ClassClosure {
public:
    explicit GroupElementClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<GroupElementObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
