/*
 * Keeps what the text-engine elements share: their block, format, group and rotation, and turns
 * changes to them into layout requests. Script setters validate first, then store, and go through
 * requestRelayout, which reaches the block only through one table of function pointers shared by
 * all elements. Positions are not stored: get_textBlockBeginIndex works them out from the group
 * chain on each call, so they follow the tree as it stands at that moment.
 */
#include "api/text/engine/ContentElementObject.h"

#include "api/events/EventDispatcherObject.h"
#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"

namespace tolvane {

namespace {

using namespace textengine;

const ContentElementObject::BlockRequests* g_blockRequests = nullptr;

}  // namespace

void ContentElementObject::setBlockRequests(const BlockRequests* requests)
{
    // Only the pointer is kept, so the table must outlive its use here; passing null switches the
    // requests off again.
    g_blockRequests = requests;
}

const ContentElementObject::BlockRequests* ContentElementObject::blockRequests()
{
    return g_blockRequests;
}

ContentElementObject::ContentElementObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

TextBlockObject* ContentElementObject::get_textBlock()
{
    return static_cast<TextBlockObject*>(m_textBlock.value());
}

int32_t ContentElementObject::get_textBlockBeginIndex()
{
    // Up the chain of groups: each level adds the raw length of the children
    // before the element; the root answers whether there is a block at all.
    int64_t offset = 0;
    // With root children A (raw length 5) and group B, and B holding C (1) and D (2), D adds 1 in
    // B, then B adds 5 in the root: index 6.
    ContentElementObject* node = this;
    while (GroupElementObject* group = node->get_groupElement()) {
        const uint32_t count = group->childCount();
        for (uint32_t i = 0; i < count; ++i) {
            ContentElementObject* child = group->childAt(i);
            if (child == node)
                break;
            if (child)
                offset += child->rawTextLength();
        }
        node = group;
    }
    if (!node->get_textBlock())
        return -1;
    // The sum is kept in 64 bits so that a huge tree clamps to INT32_MAX instead of overflowing.
    return offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
}

void ContentElementObject::set_elementFormat(ElementFormatObject* value)
{
    const int32_t length = rawTextLength();
    if (get_textBlock() && length != 0)
        requestRelayout(length);
    m_elementFormat = value;
    // Uses lock() because set_locked throws on a format that is already locked, and one format may
    // serve many elements. Null is accepted and clears the format.
    if (value && !value->locked())
        value->lock();
}

String* ContentElementObject::get_textRotation()
{
    return enumName(this, kElementRotations, "textRotation", m_rotation);
}

void ContentElementObject::set_textRotation(String* value)
{
    checkNotNull(this, value, "textRotation");
    // The groups above decide, not the element's own rotation.
    if (hasRotatedGroup(get_groupElement()))
        throwArgumentError(this, kInvalidArgument);
    // A group is also refused while its elements contain rotated text, so rotations never nest
    // through this setter. Both tests run before the name is decoded, whatever rotation is asked
    // for.
    if (auto* group = dynamic_cast<GroupElementObject*>(this)) {
        if (GroupElementObject::containsRotatedText(group->elements()))
            throwArgumentError(this, kInvalidArgument);
    }
    m_rotation = enumCode(this, kElementRotations, "textRotation", value);
    requestRelayout(rawTextLength());
}

bool ContentElementObject::hasRotatedGroup(ContentElementObject* element)
{
    // The walk starts at the element passed in, so a caller that wants only the enclosing groups
    // passes the parent.
    for (; element; element = element->get_groupElement()) {
        if (element->rotation() != 0)
            return true;
    }
    return false;
}

void ContentElementObject::setGroupElement(GroupElementObject* group)
{
    m_groupElement = group;
}

void ContentElementObject::requestRelayout(int32_t length)
{
    ScriptObject* block = get_textBlock();
    if (!block || length == 0 || !g_blockRequests)
        return;
    g_blockRequests->invalidateCharRange(block, get_textBlockBeginIndex(), length);
}

void ContentElementObject::requestRelayoutFrom(int32_t index)
{
    ScriptObject* block = get_textBlock();
    if (!block || !g_blockRequests)
        return;
    g_blockRequests->invalidateLinesFrom(block, index);
}

bool ContentElementObject::isBlockContent()
{
    ScriptObject* block = get_textBlock();
    return block && g_blockRequests && g_blockRequests->content(block) == this;
}

ContentElementClass::ContentElementClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
