/*
 * Keeps a group's child list and edits the tree of elements beneath it. Reads of text and length
 * walk the leaves in tree order with an explicit stack, so depth costs heap and not machine stack.
 * Edits first check their arguments, then pass through replaceRange, which copies out the removed
 * entries, updates group and block links, splices the list and may ask for a relayout. Splitting,
 * merging, grouping and ungrouping call it without that request. A group with no list at all is
 * distinct from one with an empty list, and the text getters answer differently for the two.
 */
#include "api/text/engine/GroupElementObject.h"

#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/TextElementObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

using namespace textengine;

// The cast is unchecked, so the lists given to it must hold content elements or null; a null entry
// comes back as nullptr.
ContentElementObject* elementOf(Atom value)
{
    return isNonNullObject(value) ? static_cast<ContentElementObject*>(atomToObject(value)) : nullptr;
}

uint32_t lengthOf(ObjectVectorObject* list)
{
    return list ? list->get_length() : 0;
}

ContentElementObject* entryOf(ObjectVectorObject* list, uint32_t index)
{
    return elementOf(list->getElement(index));
}

// Visits, in tree order, every element of the list and below it (null
// entries skipped, groups visited before their children) until visit answers
// true, with a stack of its own: trees built by script can be deeper than the
// machine stack. True when visit stopped the walk.
template <class Visit>
bool walkBelow(ObjectVectorObject* list, Visit visit)
{
    // Each entry pairs an open list with the index of its next child, so a list resumes where it
    // stopped once a nested one is finished.
    std::vector<std::pair<ObjectVectorObject*, uint32_t>> stack;
    if (list)
        stack.emplace_back(list, 0);
    while (!stack.empty()) {
        // These are references into the stack. They must not be used after the emplace_back below,
        // which can move the entries; that is why the index is advanced before any push.
        auto& [at, next] = stack.back();
        if (next >= at->get_length()) {
            stack.pop_back();
            continue;
        }
        ContentElementObject* child = entryOf(at, next++);
        if (!child)
            continue;
        if (visit(child))
            return true;
        if (auto* group = dynamic_cast<GroupElementObject*>(child)) {
            if (ObjectVectorObject* inner = group->elements())
                stack.emplace_back(inner, 0);
        }
    }
    return false;
}

// Every element below the group that is not a group, in tree order.
template <class Visit>
void forEachLeaf(GroupElementObject* root, Visit visit)
{
    // The lambda answers false for each element, so the walk runs to its end whatever visit does.
    walkBelow(root->elements(), [&visit](ContentElementObject* element) {
        if (!dynamic_cast<GroupElementObject*>(element))
            visit(element);
        return false;
    });
}

void appendUnits(std::u16string& out, String* text)
{
    if (!text)
        return;
    const int32_t length = text->length();
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8();
        // Each 8-bit character widens to one UTF-16 unit of the same value, so the appended length
        // equals the string's length.
        out.append(chars, chars + length);
    } else {
        const uint16_t* chars = text->chars16();
        out.append(chars, chars + length);
    }
}

String* stringOf(AvmCore* core, const std::u16string& units)
{
    if (units.empty())
        return core->kEmptyString;
    return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(units.data()),
                                    static_cast<int32_t>(units.size()));
}

// The three kinds that a paragraph can be built from; checkAcceptance refuses any other content
// element.
bool isElementKind(ContentElementObject* element)
{
    return dynamic_cast<TextElementObject*>(element) || dynamic_cast<GraphicElementObject*>(element)
           || dynamic_cast<GroupElementObject*>(element);
}

}  // namespace

uint32_t GroupElementObject::childCount()
{
    return lengthOf(m_elements.value());
}

ContentElementObject* GroupElementObject::childAt(uint32_t index)
{
    return entryOf(m_elements.value(), index);
}

int32_t GroupElementObject::get_elementCount()
{
    return static_cast<int32_t>(childCount());
}

ContentElementObject* GroupElementObject::getElementAt(int32_t index)
{
    // A group without a list refuses every index, 0 included.
    if (!m_elements.value() || index < 0 || static_cast<uint32_t>(index) >= childCount())
        throwRangeError(this, kIndexOutOfBounds);
    return childAt(static_cast<uint32_t>(index));
}

ContentElementObject* GroupElementObject::getElementAtCharIndex(int32_t charIndex)
{
    if (m_elements.value() && charIndex >= 0) {
        // Finds the direct child, not the leaf, that covers the character. With raw lengths 3, 1
        // and 4, index 3 fails against the sum 3 and passes against 4, so the second child is
        // answered. A child of length 0 is never the answer, as it leaves the sum unchanged. The
        // 64-bit sum cannot wrap as 32-bit lengths are added.
        int64_t sum = 0;
        const uint32_t count = childCount();
        for (uint32_t i = 0; i < count; ++i) {
            ContentElementObject* child = childAt(i);
            if (!child)
                continue;
            sum += child->rawTextLength();
            if (charIndex < sum)
                return child;
        }
    }
    throwRangeError(this, kIndexOutOfBounds);
}

void GroupElementObject::setTextBlock(ScriptObject* block)
{
    // The group's own link is set first, then that of each element below it. The qualified call in
    // the walk keeps nested groups from starting walks of their own, which would recurse and visit
    // deep elements repeatedly.
    ContentElementObject::setTextBlock(block);
    walkBelow(elements(), [block](ContentElementObject* element) {
        // Groups below are walked here, not through their own override.
        element->ContentElementObject::setTextBlock(block);
        return false;
    });
}

int32_t GroupElementObject::rawTextLength()
{
    // Leaves alone are summed, so nested groups are not counted twice. The sum is 64-bit and held
    // at INT32_MAX, so huge trees give a large length and not a negative one.
    int64_t sum = 0;
    forEachLeaf(this, [&sum](ContentElementObject* leaf) { sum += leaf->rawTextLength(); });
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

String* GroupElementObject::rawTextValue()
{
    // No list gives null, while a list without characters gives the empty string.
    if (!m_elements.value())
        return nullptr;
    std::u16string units;
    forEachLeaf(this, [&units](ContentElementObject* leaf) {
        // The marker is added directly, which saves making a one-character string for each
        // graphic.
        if (dynamic_cast<GraphicElementObject*>(leaf))
            units.push_back(static_cast<char16_t>(kGraphicElementChar));
        else
            appendUnits(units, leaf->rawTextValue());
    });
    return stringOf(core(), units);
}

String* GroupElementObject::textValue()
{
    // A group's text joins its children's. While the joined text is empty,
    // each child's value replaces it (a null one too), so a group whose
    // children give no characters answers its last child's value: the
    // empty string or null, found down the chain of last children.
    if (!m_elements.value())
        return nullptr;
    std::u16string units;
    forEachLeaf(this, [&units](ContentElementObject* leaf) { appendUnits(units, leaf->textValue()); });
    if (!units.empty())
        return stringOf(core(), units);
    // Reached when no leaf gave a character. Each step moves to the last child: an empty list ends
    // in the empty string, a null entry or a group without a list ends in null, and a leaf answers
    // with its own value.
    GroupElementObject* group = this;
    for (;;) {
        const uint32_t count = group->childCount();
        if (count == 0)
            return core()->kEmptyString;
        ContentElementObject* last = group->childAt(count - 1);
        if (!last)
            return nullptr;
        auto* inner = dynamic_cast<GroupElementObject*>(last);
        if (!inner)
            return last->textValue();
        if (!inner->elements())
            return nullptr;
        group = inner;
    }
}

bool GroupElementObject::containsRotatedText(ObjectVectorObject* list)
{
    // Text elements alone count; a rotated graphic or group in the list does not stop the walk.
    return walkBelow(list, [](ContentElementObject* element) {
        return dynamic_cast<TextElementObject*>(element) && element->rotation() != 0;
    });
}

void GroupElementObject::checkAcceptance(ObjectVectorObject* list)
{
    // Runs before any change and throws on the first bad entry, which lets callers modify links
    // afterwards without having to undo them. A null or empty list passes.
    const uint32_t count = lengthOf(list);
    if (count == 0)
        return;
    // The one ancestor that has no group itself, and so would pass the test
    // below: taking it in would make the tree a cycle.
    ContentElementObject* root = this;
    while (GroupElementObject* above = root->get_groupElement())
        root = above;
    // Catches the same element listed twice. The parent test cannot do so, because neither
    // occurrence has been given a group yet. That parent test also refuses an element still held
    // by this very group, so it must be detached before it can be put in again.
    std::unordered_set<ContentElementObject*> seen;
    seen.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ContentElementObject* entry = entryOf(list, i);
        if (!entry || entry == this || entry == root || !isElementKind(entry) || entry->isBlockContent()
            || entry->get_groupElement() || !seen.insert(entry).second)
            throwArgumentError(this, kInvalidArgument);
    }
    // Rotated text under a rotated group: the groups are looked at first, as
    // the list's subtree can be large.
    bool rotatedAbove = false;
    // Looks at this group and each group above it, stopping at the first with a rotation.
    for (ContentElementObject* group = this; group && !rotatedAbove; group = group->get_groupElement())
        rotatedAbove = group->rotation() != 0;
    if (rotatedAbove && containsRotatedText(list))
        throwArgumentError(this, kInvalidArgument);
}

ObjectVectorObject* GroupElementObject::newElementVector()
{
    PlayerToplevel* top = playerToplevelOf(this);
    return VectorClass::of(top)->newVector(top->resolveClassById(kContentElementVectorClassId), 0);
}

void GroupElementObject::setElements(ScriptObject* value)
{
    // A value that is not an object vector becomes null here and is handled like null: the group
    // ends up with no list.
    auto* list = dynamic_cast<ObjectVectorObject*>(value);
    checkAcceptance(list);
    if (!list) {
        m_elements = nullptr;
    } else if (list->get_length() > 0) {
        // The entries are copied into a vector of the group's own, so later changes to the
        // caller's vector do not reach the tree.
        ObjectVectorObject* own = newElementVector();
        own->_spliceHelper(0, list->get_length(), 0, list->toAtom(), 0);
        m_elements = own;
        ScriptObject* block = get_textBlock();
        const uint32_t count = own->get_length();
        for (uint32_t i = 0; i < count; ++i) {
            ContentElementObject* entry = entryOf(own, i);
            // No null test is needed, as checkAcceptance has refused null entries in lists given
            // by script.
            entry->setGroupElement(this);
            if (block)
                entry->setTextBlock(block);
        }
    }
    // The children the group held before keep their links.
    if (get_textBlock() && rawTextLength() != 0)
        requestRelayoutFrom(get_textBlockBeginIndex());
}

ObjectVectorObject* GroupElementObject::replaceRange(int32_t begin, int32_t end, ObjectVectorObject* list,
                                                     bool invalidate, bool detach)
{
    // Takes the list as already accepted and checks the range alone. With detach, the removed
    // entries lose their group and block links; without it they keep them, for callers that have
    // already given those entries a new parent. With invalidate, a relayout is requested from the
    // first changed character, provided the group belongs to a block.
    ObjectVectorObject* elements = m_elements.value();
    if (!elements) {
        if (begin != 0 || end != 0)
            throwRangeError(this, kIndexOutOfBounds);
        setElements(list);
        return nullptr;
    }
    // Nothing to remove and nothing to add ends the call before the range test. mergeTextElements
    // relies on this for a range of one element, where it asks for an empty removal.
    if (begin == end && lengthOf(list) == 0)
        return nullptr;
    const auto n = static_cast<int32_t>(elements->get_length());
    // A begin above the end would remove a negative count.
    if (begin < 0 || begin > n || end < 0 || end > n || begin > end)
        throwRangeError(this, kIndexOutOfBounds);
    // Copied before the splice, because the loop below and the caller still need the removed
    // entries after the list has lost them.
    ObjectVectorObject* removed = newElementVector();
    const auto removedCount = static_cast<uint32_t>(end - begin);
    if (removedCount > 0)
        removed->_spliceHelper(0, removedCount, 0, elements->toAtom(), begin);
    // The change position is only asked for by the request at the end: a
    // walk of the tree, made only when the request will be sent.
    ScriptObject* block = get_textBlock();
    const bool request = invalidate && block;
    int32_t changePosition = -1;
    for (uint32_t i = 0; i < removedCount; ++i) {
        ContentElementObject* entry = entryOf(removed, i);
        if (!entry)
            continue;
        // Read while the entry still has its links and its place in the list; the detaching below
        // comes after it. The first entry that is not null fixes the position.
        if (request && changePosition < 0)
            changePosition = entry->get_textBlockBeginIndex();
        if (detach) {
            entry->setGroupElement(nullptr);
            entry->setTextBlock(nullptr);
        }
    }
    // Adding must follow detaching. When a group is replaced by its own children, clearing the
    // group's block also clears it on those children, and this loop then gives them the block and
    // their new parent.
    const uint32_t added = lengthOf(list);
    for (uint32_t i = 0; i < added; ++i) {
        ContentElementObject* entry = entryOf(list, i);
        if (!entry)
            continue;
        entry->setGroupElement(this);
        if (block)
            entry->setTextBlock(block);
        // Not in the list yet: its index is the group's begin index plus the
        // raw length of every child the group holds now.
        if (request && changePosition < 0)
            changePosition = entry->get_textBlockBeginIndex();
    }
    // One splice removes the old entries and inserts the new ones at the same index, so entries
    // after the range keep their order.
    elements->_spliceHelper(static_cast<uint32_t>(begin), added, removedCount,
                            list ? list->toAtom() : kNullObjectAtom, 0);
    if (request && changePosition >= 0)
        requestRelayoutFrom(changePosition);
    return removed;
}

ScriptObject* GroupElementObject::replaceElements(int32_t beginIndex, int32_t endIndex, ScriptObject* newElements)
{
    auto* list = dynamic_cast<ObjectVectorObject*>(newElements);
    // The list is judged before the range, so a call with both wrong reports the argument error.
    checkAcceptance(list);
    return replaceRange(beginIndex, endIndex, list, true, true);
}

TextElementObject* GroupElementObject::splitTextElement(int32_t elementIndex, int32_t splitIndex)
{
    if (!m_elements.value() || elementIndex < 0 || static_cast<uint32_t>(elementIndex) >= childCount())
        throwRangeError(this, kIndexOutOfBounds);
    // A null entry, a graphic or a group gives null here and is refused.
    auto* entry = dynamic_cast<TextElementObject*>(childAt(static_cast<uint32_t>(elementIndex)));
    if (!entry)
        throwArgumentError(this, kInvalidArgument);
    // The existing element keeps the tail and a new one takes the front. Splitting "Hello" at 2
    // puts a new "He" at elementIndex and moves the old element, now "llo", to the next index; the
    // old element is what is answered. Index 0 is allowed and gives an empty front, while the full
    // length is refused.
    String* text = entry->rawTextValue();
    if (!text || splitIndex < 0 || splitIndex >= text->length())
        throwRangeError(this, kIndexOutOfBounds);
    PlayerToplevel* top = playerToplevelOf(this);
    ScriptObject* front = top->constructWithSignature(top->resolveClassById(kTextElementClassId), "Sa",
                                                      text->substringByIndex(0, splitIndex),
                                                      entry->get_elementFormat() ? entry->get_elementFormat()->toAtom() : kNullObjectAtom);
    entry->replaceTextImpl(0, splitIndex, nullptr, false);
    ObjectVectorObject* inserted = newElementVector();
    const Atom frontAtom = front->toAtom();
    inserted->push(&frontAtom, 1);
    // Equal bounds make this an insertion before the old element. The group's raw text reads the
    // same as before, so no relayout is asked for.
    replaceRange(elementIndex, elementIndex, inserted, false, true);
    return entry;
}

TextElementObject* GroupElementObject::mergeTextElements(int32_t beginIndex, int32_t endIndex)
{
    const auto count = static_cast<int32_t>(childCount());
    // An end not above the begin leaves no element to receive the text.
    if (!m_elements.value() || beginIndex < 0 || beginIndex >= count || endIndex < 0 || endIndex > count
        || endIndex <= beginIndex)
        throwRangeError(this, kIndexOutOfBounds);
    // All texts are collected before anything is removed, so an entry that is not a text element
    // throws with the group unchanged. For "ab", "cd" and "e" over [0, 3), entries 1 and 2 are
    // taken out and the first receives "abcde".
    std::u16string joined;
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        auto* text = dynamic_cast<TextElementObject*>(childAt(static_cast<uint32_t>(i)));
        if (!text)
            throwArgumentError(this, kInvalidArgument);
        appendUnits(joined, text->rawTextValue());
    }
    auto* first = static_cast<TextElementObject*>(childAt(static_cast<uint32_t>(beginIndex)));
    replaceRange(beginIndex + 1, endIndex, nullptr, false, true);
    first->set_text(stringOf(core(), joined));
    return first;
}

GroupElementObject* GroupElementObject::groupElements(int32_t beginIndex, int32_t endIndex)
{
    const auto count = static_cast<int32_t>(childCount());
    // Equal bounds are accepted and put an empty group before beginIndex, which must itself be an
    // existing child.
    if (!m_elements.value() || endIndex < beginIndex || beginIndex < 0 || beginIndex >= count || endIndex < 0
        || endIndex > count)
        throwRangeError(this, kIndexOutOfBounds);
    ObjectVectorObject* moved = newElementVector();
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        ContentElementObject* entry = childAt(static_cast<uint32_t>(i));
        // The parent link has to go before the new group takes the entries, since checkAcceptance
        // refuses an element that still has a group.
        if (entry)
            entry->setGroupElement(nullptr);
        const Atom atom = entry ? entry->toAtom() : kNullObjectAtom;
        moved->push(&atom, 1);
    }
    PlayerToplevel* top = playerToplevelOf(this);
    auto* group = static_cast<GroupElementObject*>(
        top->constructWithSignature(top->resolveClassById(kGroupElementClassId), "o", moved));
    ObjectVectorObject* replacement = newElementVector();
    const Atom groupAtom = group->toAtom();
    replacement->push(&groupAtom, 1);
    // Detach is false because the moved entries now belong to the new group, and clearing their
    // links here would cut them off from it.
    replaceRange(beginIndex, endIndex, replacement, false, false);
    return group;
}

void GroupElementObject::ungroupElements(int32_t groupIndex)
{
    if (!m_elements.value() || groupIndex < 0 || static_cast<uint32_t>(groupIndex) >= childCount())
        throwRangeError(this, kIndexOutOfBounds);
    auto* group = dynamic_cast<GroupElementObject*>(childAt(static_cast<uint32_t>(groupIndex)));
    if (!group)
        throwArgumentError(this, kInvalidArgument);
    ObjectVectorObject* children = group->elements();
    // A group without children stays where it is.
    if (lengthOf(children) == 0)
        return;
    // The children take the group's place in order: three children of a group at index 1 end up at
    // 1, 2 and 3.
    replaceRange(groupIndex, groupIndex + 1, children, false, true);
}

GroupElementClass::GroupElementClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
