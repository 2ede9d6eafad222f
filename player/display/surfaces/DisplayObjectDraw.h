// Drawing a display object's subtree into a bitmap's canvas: the subtree is
// drawn as a root at the given matrix (its own matrix, colour transform,
// blend mode, visibility and parent left out for the draw; the draw's blend
// mode composites it onto the bitmap's pixels) with the same
// rasteriser, cached surfaces and filters the stage uses, clipped to a
// rectangle of the bitmap; everything the draw touches on the nodes and
// their surfaces is put back afterwards, so the next stage frame sees no
// change. Before anything is drawn, every node of the subtree must be
// readable by the caller's security context.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>
#include <string>
#include <vector>

class Canvas;
class DisplayList;
class SecurityContext;
class SObject;

namespace coreplayer {

// One node's state kept across a draw into a bitmap (pre-order: the node,
// then each child subtree in sibling order). The surface fields are kept
// for nodes that are surface roots; the kept image is the stage's cached
// pixels and their placement, set aside so that the draw makes its own.
struct NodeStateRecord {
    SRECT bounds{};
    uint32_t flags = 0;
    SRECT drawRect{};
    SRECT bitmapRect{};
    MATRIX drawMatrix{};
    int32_t origin[2] = {0, 0};

    struct KeptImage;
    KeptImage* kept = nullptr;
};

// Writes one record per node of the subtree; answers their count. The
// records own their kept images until restoreNodeStates gives them back.
size_t saveNodeStates(SObject* node, std::vector<NodeStateRecord>* out);
// Puts the records back in the order saveNodeStates wrote them (every
// drawing the draw built on the nodes goes); answers the index after the
// subtree's last record.
size_t restoreNodeStates(SObject* node, std::vector<NodeStateRecord>& records);

// Why a node may not be drawn: the failure code (the access decision, or 4
// for a video whose source is unknown), the node's security context and
// the URL text reported with it.
struct DrawAccessFailure {
    int32_t code = 0;
    SecurityContext* context = nullptr;
    std::string url;
};

// The security context of a node's content as the script side knows it
// (its display object's); null: the node is readable by anyone.
using NodeContextQuery = SecurityContext* (*)(SObject* node, void* data);

// The number of nodes of the subtree, or -1 when the caller's context may
// not read a node's content (out tells the first such node found in
// pre-order). Nodes with no security context are readable.
int32_t checkDrawAccess(SecurityContext* context, SObject* node, NodeContextQuery query, void* queryData,
                        DrawAccessFailure* out);

struct DisplayObjectDrawRequest {
    // The bitmap's pixels and the rectangle of them the draw may change.
    Canvas* canvas = nullptr;
    SRECT clip{};
    // a, b, c, d as given; tx, ty in twips (20 a pixel).
    double a = 1, b = 0, c = 0, d = 1;
    int32_t tx = 0, ty = 0;
    ColorTransform colorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
    // The blend mode the subtree is composited onto the bitmap's pixels
    // with (the node's blend mode codes; 1, normal: painted over them).
    uint8_t blendMode = 1;
    // The list whose rasteriser setup and scale the draw takes when the node
    // is on none.
    DisplayList* fallbackList = nullptr;
    SecurityContext* context = nullptr;
    NodeContextQuery query = nullptr;
    void* queryData = nullptr;
};

// 0 when drawn (*changed: the bitmap pixels that may have changed, inside
// the clip), -5 when the caller may not read the subtree (*failure tells
// why; nothing is drawn or changed).
int32_t displayObjectDraw(const DisplayObjectDrawRequest& request, SObject* node, SRECT* changed,
                          DrawAccessFailure* failure);

}  // namespace coreplayer
