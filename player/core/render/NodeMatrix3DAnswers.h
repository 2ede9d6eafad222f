// The script Matrix3D objects bound to nodes, answered by the display
// classes: the matrix objects and a node's display object live above the
// core player, so the core asks through this table, which the display
// classes install when they are linked in (null until then: a node then
// lets go of its matrix without telling it).
#pragma once

class CorePlayer;
class SObject;
class Viewport3D;
struct Matrix3DData;

namespace tolvane {
class ScriptObject;
}

struct NodeMatrix3DAnswers {
    // The node lets go of the matrix bound to it (the node is replacing it
    // or going away): a matrix still bound to the node's display object
    // keeps the node's values (translation in pixels) and stands alone.
    void (*detach)(tolvane::ScriptObject* matrix3D, SObject* node);
    // Whether the node's display object keeps a 3D record.
    bool (*has3DRecord)(SObject* node);
    // The perspective projection that applies to the node (its own, else
    // its nearest ancestor's, else the default one of the top node of its
    // tree), its matrices up to date; null when none applies.
    Viewport3D* (*findProjection)(CorePlayer* player, SObject* node);
    // The matrix from the node's coordinates (twips) into the projection
    // space of viewport; false when it cannot be built.
    bool (*matrixToProjection)(SObject* node, const Viewport3D& viewport, Matrix3DData* out);
    // The node's own 3D matrix (twips, translation included); false when its
    // display object keeps no 3D record.
    bool (*own3DMatrix)(SObject* node, Matrix3DData* out);
    // Moves the node's 3D record to the translation (twips), its rotations
    // and scales kept; false when it keeps no 3D record. The caller marks
    // the node changed.
    bool (*set3DTranslation)(SObject* node, float x, float y, float z);

    static const NodeMatrix3DAnswers*& installed()
    {
        static const NodeMatrix3DAnswers* table = nullptr;
        return table;
    }
};
