// The selection record of a static-text node: made, tested, changed and
// freed here. A change that shows (a byte changed, a new colour, a visible
// selection freed) drops the node's drawing and marks it and its ancestors,
// so that the next frame draws the highlight as it now is.
#include "player/display/node/SObject.h"

#include "player/display/list/DisplayList.h"
#include "player/display/text/TextSelection.h"
#include "player/swf/SCharacter.h"

#include <algorithm>
#include <new>

namespace {

bool isSelectableTextNode(const SObject* node)
{
    return node->character && node->character->m_type == SCharacter::kText;
}

const TextSelection* selectionOf(const SObject* node)
{
    return static_cast<const TextSelection*>(node->ext().textSelection);
}

// The node is drawn again: its cached drawing goes, it and its ancestors are
// marked, and its display list redraws and forgets its last hit.
void redrawSelection(SObject* node)
{
    node->propagateInvalidation();
    node->setDirty(SObject::Changed);
    if (DisplayList* list = node->getSurfaceDisplayList())
        list->invalidateHitCache();
}

}  // namespace

TextSelection* TextSelection::create(uint32_t length, uint32_t colour)
{
    auto* selection = new (std::nothrow) TextSelection;
    if (!selection)
        return nullptr;
    selection->colour = colour;
    selection->length = length;
    if (length > 0) {
        selection->bytes = new (std::nothrow) uint8_t[length]();
        if (!selection->bytes) {
            delete selection;
            return nullptr;
        }
    }
    return selection;
}

void TextSelection::destroy(TextSelection* selection)
{
    if (!selection)
        return;
    delete[] selection->bytes;
    delete selection;
}

bool SObject::ensureTextSelection(uint32_t length)
{
    if (!isSelectableTextNode(this))
        return false;
    auto* current = static_cast<TextSelection*>(ext().textSelection);
    if (current && current->length == length)
        return true;
    uint32_t colour = TextSelection::kDefaultColour;
    if (current) {
        colour = current->colour;
        freeTextSelection();
    }
    TextSelection* made = TextSelection::create(length, colour);
    if (!made)
        return false;
    setTextSelection(made);
    return true;
}

bool SObject::isTextRangeValid(int64_t from, int64_t to) const
{
    const TextSelection* selection = selectionOf(this);
    if (!isSelectableTextNode(this) || !selection)
        return false;
    const int64_t length = selection->length;
    return from >= 0 && from <= to && to < length;
}

bool SObject::isTextRangeSelected(int64_t from, int64_t to) const
{
    if (!isTextRangeValid(from, to))
        return false;
    const TextSelection* selection = selectionOf(this);
    if (!selection->bytes)
        return false;
    return std::any_of(selection->bytes + from, selection->bytes + to + 1, [](uint8_t b) { return b != 0; });
}

void SObject::setTextRangeSelected(uint32_t length, int64_t from, int64_t to, uint8_t value)
{
    if (!ensureTextSelection(length) || !isTextRangeValid(from, to))
        return;
    auto* selection = static_cast<TextSelection*>(ext().textSelection);
    if (!selection->bytes)
        return;
    bool changed = false;
    for (int64_t i = from; i <= to; ++i) {
        if (selection->bytes[i] != value) {
            selection->bytes[i] = value;
            changed = true;
        }
    }
    if (!changed)
        return;
    selection->selectedCount = static_cast<int32_t>(
        std::count_if(selection->bytes, selection->bytes + selection->length, [](uint8_t b) { return b != 0; }));
    redrawSelection(this);
}

void SObject::setTextSelectionColor(uint32_t length, uint32_t colour)
{
    if (!ensureTextSelection(length))
        return;
    static_cast<TextSelection*>(ext().textSelection)->colour = colour;
    redrawSelection(this);
}

void SObject::freeTextSelection()
{
    auto* selection = static_cast<TextSelection*>(ext().textSelection);
    if (!selection)
        return;
    const bool visible = selection->selectedCount != 0;
    setTextSelection(nullptr);
    TextSelection::destroy(selection);
    if (visible)
        redrawSelection(this);
}
