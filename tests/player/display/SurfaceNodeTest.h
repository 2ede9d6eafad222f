// Cached surfaces on real nodes of the display test player: a node type
// whose own drawing covers a box of its space, and a fixture with a movie's
// top node whose surface the cached nodes draw into.
#pragma once

#include "tests/player/display/DisplayTest.h"

#include "player/display/list/SubDisp.h"
#include "player/foundation/geometry/MatrixTransform.h"

#include <vector>

namespace surface_node_test {

// A node whose own drawing covers a box of its space.
class BoxNode : public SObject {
public:
    SRECT box{0, 0, 0, 0};
    void calcTransformedBounds(const MATRIX& m, SRECT* out) override
    {
        if (box.xmax <= box.xmin)
            rectSetEmpty(out);
        else
            matrixTransformRect(&m, &box, out);
    }
};

class SurfaceNodeTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        top = parentIn(10);
        movie = top->thread.value()->m_movie;
        target = top->getOrCreateSurface();
        target->trackingEnabled = 1;
        target->bounds = SRECT{-100000, 100000, -100000, 100000};
    }

    // Nodes drawn into a cached surface name it as their render record; it
    // knows the list only while the list lives, so they go back to the
    // list's own surface before the teardown.
    void TearDown() override
    {
        std::vector<SObject*> pending{top};
        while (!pending.empty()) {
            SObject* n = pending.back();
            pending.pop_back();
            if (n->renderRecord != target)
                n->setRenderRecord(target);
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                pending.push_back(c);
        }
        DisplayTest::TearDown();
    }

    SObject* top = nullptr;
    ScriptPlayer* movie = nullptr;
    SubDisp* target = nullptr;
};

}  // namespace surface_node_test
