// The node of a text-engine line (kind 14) is a subclass of SObject that
// draws the line's shaped runs; it lives with the text engine, above the
// display list. Placement asks this table for it, which the text engine
// installs when it is linked in (null until then: placement then makes a
// plain node, which draws nothing of its own).
#pragma once

class DisplayPlayer;
class SObject;

struct TextLineNodeAnswers {
    // A new, unplaced line node of the player's collector; null on failure.
    SObject* (*newNode)(DisplayPlayer* player);

    static const TextLineNodeAnswers*& installed()
    {
        static const TextLineNodeAnswers* table = nullptr;
        return table;
    }
};
