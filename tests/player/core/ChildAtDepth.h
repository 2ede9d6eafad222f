// The child of a node at a depth (null for none), as the core player's
// movie tests find the nodes a timeline placed.
#pragma once

#include "player/display/node/SObject.h"

#include <cstdint>

inline SObject* childAtDepth(SObject* parent, int32_t depth)
{
    for (SObject* child = parent ? parent->firstChild.value() : nullptr; child; child = child->nextSibling)
        if (child->depth == depth)
            return child;
    return nullptr;
}
