// The script Matrix3D objects bound to nodes, answered by the display
// classes: the matrix objects and a node's display object live above the
// core player, so the core asks through this table, which the display
// classes install when they are linked in (null until then: a node then
// lets go of its matrix without telling it).
#pragma once

class SObject;

namespace tolvane {
class ScriptObject;
}

struct NodeMatrix3DAnswers {
    // The node lets go of the matrix bound to it (the node is replacing it
    // or going away): a matrix still bound to the node's display object
    // keeps the node's values (translation in pixels) and stands alone.
    void (*detach)(tolvane::ScriptObject* matrix3D, SObject* node);

    static const NodeMatrix3DAnswers*& installed()
    {
        static const NodeMatrix3DAnswers* table = nullptr;
        return table;
    }
};
