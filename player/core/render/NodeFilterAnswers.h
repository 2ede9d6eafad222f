// The filter lists of placements, answered by the display classes: the
// filter records and a node's display object live above the core player,
// so the core asks through this table, which the display classes install
// when they are linked in (null until then: the core then reads no list).
#pragma once

class SObject;
class SParser;
class SurfaceFilterList;

struct NodeFilterAnswers {
    // A new list read from a FILTERLIST at the reader's position; null when
    // the list ran past the tag (the reader's out-of-range flag then set).
    SurfaceFilterList* (*read)(SParser& reader);
    // Frees a list read or copied here.
    void (*release)(SurfaceFilterList* list);
    // A copy of the filters a node carries; null when it carries none.
    SurfaceFilterList* (*copyOfNode)(SObject* node);

    static const NodeFilterAnswers*& installed()
    {
        static const NodeFilterAnswers* table = nullptr;
        return table;
    }
};

// Installs the display classes' answers (defined with them, run when they
// are loaded).
void installNodeFilterAnswers();
