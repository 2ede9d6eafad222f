// Tab order and keyboard focus candidates: which nodes of a display list may
// take focus (tabEnabled, tabIndex, tabChildren and the defaults of each
// character type), how they are collected from the tree, and how they are
// ordered: by their tabIndex as soon as one node anywhere has one, else in
// reading order (rows of twice the top, then a third of the left). Also the
// arrow-key neighbours of the focused node.
//
// The tree walks keep their own stack: a display tree may be as deep as
// script makes it.
#include "player/core/CorePlayer.h"

#include "api/toplevel/PlayerToplevel.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include <cstdlib>
#include <vector>

namespace {

bool sameRect(const SRECT& a, const SRECT& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// The distance between two rectangles (0 when they overlap), in 64 bits.
int64_t rectDistance(const SRECT& a, const SRECT& b)
{
    int64_t dx = 0;
    if (int64_t{b.xmin} > a.xmax)
        dx = int64_t{b.xmin} - a.xmax;
    else if (int64_t{a.xmin} > b.xmax)
        dx = int64_t{a.xmin} - b.xmax;
    int64_t dy = 0;
    if (int64_t{b.ymin} > a.ymax)
        dy = int64_t{b.ymin} - a.ymax;
    else if (int64_t{a.ymin} > b.ymax)
        dy = int64_t{a.ymin} - b.ymax;
    return dx * dx + dy * dy;
}

// Overlap of the current rectangle with a candidate across the direction of
// travel: horizontal extents for directions 0 and 1, vertical for 2 and 3.
bool rectsOverlapAlong(const SRECT& current, const SRECT& candidate, int direction)
{
    if (direction == 0 || direction == 1)
        return candidate.xmin < current.xmax && candidate.xmax > current.xmin;
    return candidate.ymin < current.ymax && candidate.ymax > current.ymin;
}

}  // namespace

int32_t CoreInputPart::tabOrderKey(const SRECT& rect)
{
    return static_cast<int32_t>(2 * int64_t{rect.ymin} + rect.xmin / 3);
}

void CoreInputPart::sortByTabOrderKey(TabOrderEntry* entries, int32_t lastIndex)
{
    // Neighbours swap only when the second key is smaller: equal keys keep
    // their order.
    for (int32_t end = lastIndex; end > 0; --end) {
        bool swapped = false;
        for (int32_t i = 0; i < end; ++i) {
            if (entries[i + 1].key < entries[i].key) {
                std::swap(entries[i], entries[i + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            return;
    }
}

bool CoreInputPart::nodeBooleanProperty(SObject* node, const char* name, bool defaultValue)
{
    return node->getBooleanProperty(name, defaultValue);
}

void CoreInputPart::nodeGlobalBounds(SObject* node, SRECT* out)
{
    node->getBounds(out, true, false);
}

// Whether a display object is an instance of an API class (by the class's
// index): a sprite in button mode is a tab stop and acts as a button.
bool CoreDisplayAnswers::isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex)
{
    if (!object || !object->toplevel())
        return false;
    return tolvane::PlayerToplevel::of(object->toplevel())->isInstanceOfClassId(object->toAtom(), classIndex);
}

bool CoreInputPart::isTabEnabled(SObject* node, int32_t* tabIndexOut)
{
    if (tabIndexOut)
        *tabIndexOut = -1;
    if (!node || !node->character)
        return false;
    bool enabled = false;
    switch (node->kind) {
    case SCharacter::kEditText:
        if (!editTextReadOnly(node) || node->actsAsButton())
            enabled = nodeBooleanProperty(node, "tabEnabled", true);
        break;
    case SCharacter::kButton:
        enabled = nodeBooleanProperty(node, "tabEnabled", true);
        break;
    default:
        if (node->actsAsButton()) {
            enabled = nodeBooleanProperty(node, "tabEnabled", true);
        } else if (node->kind == SCharacter::kSprite || node->kind == SCharacter::kLoadedMovie) {
            const bool candidate =
                node->ext().tabIndex != SObjectExtension::kNoTabIndex || nodeBooleanProperty(node, "tabEnabled", false);
            if (candidate && node->getVersion() >= 10 && nodeIsTextLine(node))
                return true;
            enabled = candidate && nodeBooleanProperty(node, "tabEnabled", true);
        }
        break;
    }
    DisplayList* list = displayListOfNode(node);
    if (tabIndexOut && list && list->getRootNode() != node)
        *tabIndexOut = node->ext().tabIndex;
    return enabled;
}

uint32_t CoreInputPart::collectTabCandidates(SObject* parent, bool* hasExplicitIndex, bool restricted, NodeArray* list)
{
    if (!parent)
        return list->count();
    // The walk's own stack of the next child to visit at each level.
    ScopedList pending(m_gc);
    NodeArray& stack = pending.items();
    if (SObject* first = parent->firstChild.value())
        stack.push(m_gc, first);
    while (stack.count()) {
        SObject* child = stack.pop();
        if (SObject* next = child->nextSibling.value())
            stack.push(m_gc, next);
        const bool hasIndex = child->ext().tabIndex != SObjectExtension::kNoTabIndex;
        if (hasIndex && !*hasExplicitIndex) {
            // From now on only nodes with a tabIndex are collected.
            *hasExplicitIndex = true;
            while (list->count())
                list->pop();
        }
        if (!(child->flags & SObject::Visible))
            continue;
        if (restricted) {
            ScriptThread* timeline = child->thread.value();
            ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
            if (!movie || movie->m_layer != kOwnMovieLevel)
                continue;
        }
        if (isTabEnabled(child, nullptr) && (!*hasExplicitIndex || hasIndex))
            list->push(m_gc, child);
        bool descend = true;
        switch (child->kind) {
        case SCharacter::kButton:
            descend = false;
            break;
        case SCharacter::kSprite:
        case SCharacter::kLoadedMovie:
        case SCharacter::kTimelineRoot:
            descend = nodeBooleanProperty(child, "tabChildren", true);
            break;
        default:
            break;
        }
        if (descend) {
            if (SObject* first = child->firstChild.value())
                stack.push(m_gc, first);
        }
    }
    return list->count();
}

std::vector<CorePlayer::TabOrderEntry> CoreInputPart::buildTabOrder(DisplayList* list)
{
    std::vector<TabOrderEntry> entries;
    if (!list)
        return entries;
    ScopedList candidates(m_gc);
    bool explicitIndex = false;
    const uint32_t count =
        collectTabCandidates(list->getRootNode(), &explicitIndex, m_tabRestriction != 0, &candidates.items());
    if (!count)
        return entries;
    entries.resize(count + 1);
    bool ordered = false;
    for (uint32_t i = 0; i < count; ++i) {
        TabOrderEntry& e = entries[i];
        e.node = candidates.items().at(i);
        nodeGlobalBounds(e.node, &e.bounds);
        const int32_t index = e.node->ext().tabIndex;
        if (index != SObjectExtension::kNoTabIndex) {
            e.key = index;
            ordered = true;
        } else {
            e.key = tabOrderKey(e.bounds);
        }
    }
    sortByTabOrderKey(entries.data(), static_cast<int32_t>(count) - 1);
    if (ordered) {
        for (uint32_t i = 0; i < count; ++i)
            entries[i].key = static_cast<int32_t>(i);
    }
    // The spare entry at the end is not part of the answer.
    entries.resize(count);
    return entries;
}

bool CoreInputPart::findTabCandidateByBounds(DisplayList* list, const SRECT& rect, TabOrderEntry* out)
{
    if (!list)
        return false;
    ScopedList candidates(m_gc);
    bool explicitIndex = false;
    collectTabCandidates(list->getRootNode(), &explicitIndex, m_tabRestriction != 0, &candidates.items());
    for (uint32_t i = 0; i < candidates.items().count(); ++i) {
        SObject* node = candidates.items().at(i);
        SRECT bounds;
        nodeGlobalBounds(node, &bounds);
        if (sameRect(bounds, rect)) {
            if (out) {
                out->node = node;
                out->bounds = bounds;
                out->key = tabOrderKey(bounds);
            }
            return true;
        }
    }
    return false;
}

SObject* CoreInputPart::pickFocusCandidate(const SRECT& current, int direction, SObject* first, const SRECT& firstRect,
                                        SObject* second, const SRECT& secondRect)
{
    if (!first)
        return second;
    if (!second)
        return first;
    const bool firstOverlaps = rectsOverlapAlong(current, firstRect, direction);
    const bool secondOverlaps = rectsOverlapAlong(current, secondRect, direction);
    if (firstOverlaps != secondOverlaps)
        return firstOverlaps ? first : second;
    if (!firstOverlaps && direction == 1) {
        const bool firstAbove = firstRect.ymin <= current.ymax;
        const bool secondAbove = secondRect.ymin <= current.ymax;
        if (firstAbove != secondAbove)
            return firstAbove ? first : second;
    }
    // The nearer one; equal distances choose the second.
    return rectDistance(current, firstRect) < rectDistance(current, secondRect) ? first : second;
}

void CoreInputPart::findDirectionalFocus(DisplayList* list, SObject* current, const SRECT& currentRect,
                                      TabOrderEntry out[4])
{
    for (int d = 0; d < 4; ++d)
        out[d] = TabOrderEntry{};
    if (!list)
        return;
    const SRECT focus = current ? currentRect : SRECT{0, 0, 0, 0};
    ScopedList candidates(m_gc);
    bool explicitIndex = false;
    collectTabCandidates(list->getRootNode(), &explicitIndex, m_tabRestriction != 0, &candidates.items());
    for (uint32_t i = 0; i < candidates.items().count(); ++i) {
        SObject* node = candidates.items().at(i);
        if (node == current)
            continue;
        SRECT r;
        nodeGlobalBounds(node, &r);
        const bool lies[4] = {r.ymax < focus.ymax, r.ymax > focus.ymax, r.xmax > focus.xmax, r.xmin < focus.xmin};
        for (int d = 0; d < 4; ++d) {
            if (!lies[d])
                continue;
            if (pickFocusCandidate(focus, d, out[d].node, out[d].bounds, node, r) == node) {
                out[d].node = node;
                out[d].bounds = r;
            }
        }
    }
}
