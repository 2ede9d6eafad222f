// The changed pixels of a bitmap node, answered by the display classes: a
// script bitmap tells the objects that show it which rectangle of its pixels
// changed, and those objects live above the display list, so the transform
// pass reaches them through this table, which the display classes install
// when they are linked in (null until then: a changed bitmap then repaints
// its whole area).
#pragma once

#include "player/foundation/geometry/SRECT.h"

class SObject;

struct BitmapChangeAnswers {
    // Moves the node's changed rectangle (pixels of the bitmap, empty when
    // none) into pixels and empties it; true when the node shows a bitmap
    // whose pixel store exists.
    bool (*takeChangedRect)(SObject* node, SRECT* pixels);

    static const BitmapChangeAnswers*& installed()
    {
        static const BitmapChangeAnswers* table = nullptr;
        return table;
    }
};
