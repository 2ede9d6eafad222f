// Where a node is on the stage: its stage-to-render matrix, the concatenated
// matrix relative to the stage, the bounds of text-engine lines, device
// points brought through 3D ancestors, and the forget callbacks of the GPU
// shape caches.
#include "DisplayTest.h"

#include "player/display/geometry/HitGeometry.h"
#include "player/display/list/SubDisp.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixTransform.h"

#include <cmath>

namespace node_coordinates_test {

MATRIX stageScale(float k, int32_t tx, int32_t ty) {
    MATRIX m{};
    m.form = kMatrixFormFloat;
    m._fp = MatrixFloatCoefficients{k, 0, 0, k};
    m.tx = tx;
    m.ty = ty;
    return m;
}

double termA(const MATRIX& m) { return matrixIsFloat(&m) ? m._fp.a : m._fixed.a / 65536.0; }
double termD(const MATRIX& m) { return matrixIsFloat(&m) ? m._fp.d : m._fixed.d / 65536.0; }

// A text-engine line node whose line measures fixed bounds.
class FixedLineNode : public SObject {
public:
    explicit FixedLineNode(const SRECT& line) : m_line(line) { kind = SCharacter::kTextLine; }
    void calcTextBounds(SRECT* out) override { *out = m_line; }

private:
    SRECT m_line;
};

}  // namespace node_coordinates_test

namespace nct = node_coordinates_test;

class NodeCoordinatesTest : public DisplayTest {};

TEST_F(NodeCoordinatesTest, RenderMatrixFollowsTheDeviceMatrixAndContentScale) {
    struct Row {
        float stageScale;  // render units per twip
        int32_t stageTx;
        int32_t oversampling;
        float contentScale;
    };
    const Row rows[] = {
            {0.05f, 0, 1, 1.0f},
            {0.1f, 40, 1, 1.0f},
            {0.2f, 80, 4, 1.0f},
            {0.05f, 30, 1, 2.0f},
            {0.4f, -64, 2, 1.5f},
    };
    SObject* top = parentIn(9);
    SObject* node = place(top, character(top, SCharacter::kSprite, 7), 1);
    for (const Row& row : rows) {
        list->stageMatrix = nct::stageScale(row.stageScale, row.stageTx, 2 * row.stageTx);
        list->mainSurface->oversampling = row.oversampling;
        list->contentScale = row.contentScale;
        MATRIX render;
        node->getRenderMatrix(&render);
        // Pixels (twips x 20) into render units, then device pixels.
        const double scale = 20.0 * row.stageScale / row.oversampling;
        EXPECT_NEAR(nct::termA(render), scale, 1e-5) << row.stageScale << " / " << row.oversampling;
        EXPECT_NEAR(nct::termD(render), scale, 1e-5);
        const int32_t deviceTx = row.stageTx / row.oversampling;
        const int32_t deviceTy = 2 * row.stageTx / row.oversampling;
        EXPECT_EQ(render.tx, static_cast<int32_t>(deviceTx * static_cast<double>(row.contentScale)));
        EXPECT_EQ(render.ty, static_cast<int32_t>(deviceTy * static_cast<double>(row.contentScale)));
    }

    // A node on no list takes the player's main list.
    SObject* loose = new (gc) SObject();
    keep(loose);
    list->stageMatrix = nct::stageScale(0.1f, 40, 0);
    list->mainSurface->oversampling = 1;
    list->contentScale = 1.0f;
    MATRIX looseRender;
    loose->getRenderMatrix(&looseRender);
    EXPECT_NEAR(nct::termA(looseRender), 2.0, 1e-6);
    EXPECT_EQ(looseRender.tx, 40);
}

TEST_F(NodeCoordinatesTest, ConcatenatedMatrixRelativeToTheStageTakesTheStageOut) {
    // Whatever the stage scale and offset, the matrix relative to the stage
    // is the node's own chain in pixels: a node at 200 twips scaled by 2
    // under a parent at 100 twips.
    SObject* top = parentIn(9);
    SObject* parentNode = place(top, character(top, SCharacter::kSprite, 8), 1);
    SObject* node = place(parentNode, character(top, SCharacter::kSprite, 9), 1);
    MATRIX own = nct::stageScale(2.0f, 200, 0);
    node->setMatrix(own);
    parentNode->setMatrix(nct::stageScale(1.0f, 100, 60));
    const struct {
        float k;
        int32_t tx;
        int32_t ty;
    } stages[] = {{0.05f, 0, 0}, {0.1f, 40, 20}, {0.025f, -12, 8}};
    for (const auto& stage : stages) {
        list->stageMatrix = nct::stageScale(stage.k, stage.tx, stage.ty);
        list->mainSurface->oversampling = 1;
        MATRIX m;
        ASSERT_TRUE(node->getConcatenatedMatrix(&m, true));
        // Terms as script sees them, the translation in twips.
        EXPECT_NEAR(nct::termA(m), 2.0, 1e-5) << stage.k;
        EXPECT_NEAR(nct::termD(m), 2.0, 1e-5) << stage.k;
        EXPECT_NEAR(m.tx, 200 + 100, 20) << stage.k;
        EXPECT_NEAR(m.ty, 60, 20) << stage.k;
    }
}

TEST_F(NodeCoordinatesTest, ConcatenatedMatrixIsInScriptUnitsAtEveryOversampling) {
    // A node at 200 twips scaled by 2 under a parent at 100 twips. Script
    // sees twips on the screen: the stage matrix (twips to render units)
    // and the oversampling (render units per pixel) give the screen's zoom,
    // which the plain form keeps and the stage-relative form takes out.
    SObject* top = parentIn(9);
    SObject* parentNode = place(top, character(top, SCharacter::kSprite, 8), 1);
    SObject* node = place(parentNode, character(top, SCharacter::kSprite, 9), 1);
    node->setMatrix(nct::stageScale(2.0f, 200, 0));
    parentNode->setMatrix(nct::stageScale(1.0f, 100, 0));
    struct Row {
        float k;         // render units per twip
        int32_t stageTx;  // render units
        int32_t oversampling;
    };
    const Row rows[] = {{0.05f, 0, 1}, {0.1f, 40, 2}, {0.2f, 80, 4}, {0.1f, 0, 1}, {0.05f, 20, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.k << " units per twip at oversampling " << row.oversampling);
        list->stageMatrix = nct::stageScale(row.k, row.stageTx, 0);
        list->mainSurface->oversampling = row.oversampling;
        const double twipsPerUnit = 20.0 / row.oversampling;
        const double zoom = row.k * twipsPerUnit;
        MATRIX plain;
        ASSERT_TRUE(node->getConcatenatedMatrix(&plain, false));
        EXPECT_NEAR(nct::termA(plain), 2.0 * zoom, 1e-5);
        EXPECT_NEAR(nct::termD(plain), 2.0 * zoom, 1e-5);
        EXPECT_NEAR(plain.tx, ((200 + 100) * row.k + row.stageTx) * twipsPerUnit, 1);
        MATRIX relative;
        ASSERT_TRUE(node->getConcatenatedMatrix(&relative, true));
        EXPECT_NEAR(nct::termA(relative), 2.0, 1e-5);
        EXPECT_NEAR(relative.tx, 200 + 100, 20);
    }
}

TEST_F(NodeCoordinatesTest, TextLineNodesMeasureTheirLine) {
    SObject* top = parentIn(9);
    SObject* holder = place(top, character(top, SCharacter::kSprite, 10), 1);
    auto* line = new (gc) nct::FixedLineNode(SRECT{0, 400, -100, 60});
    keep(line);
    holder->addChild(line);
    line->setMatrix(nct::stageScale(1.0f, 1000, 2000));
    SRECT b;
    holder->getBounds(&b, false, false);
    EXPECT_EQ(b.xmin, 1000);
    EXPECT_EQ(b.xmax, 1400);
    EXPECT_EQ(b.ymin, 1900);
    EXPECT_EQ(b.ymax, 2060);

    // A plain node of the line kind has no text bounds, even with a
    // character that has.
    auto* plain = new (gc) SObject();
    keep(plain);
    plain->kind = SCharacter::kTextLine;
    plain->character = character(top, SCharacter::kShape, 11);
    plain->character->m_bounds = SRECT{0, 500, 0, 500};
    SRECT none;
    plain->getBounds(&none, false, false);
    EXPECT_TRUE(rectIsEmpty(&none));
}

TEST_F(NodeCoordinatesTest, DevicePointsGoThroughTheNearest3DAncestor) {
    SObject* top = parentIn(9);
    SObject* plane = place(top, character(top, SCharacter::kSprite, 12), 1);
    SObject* inner = place(plane, character(top, SCharacter::kSprite, 13), 1);
    SObject* leaf = place(inner, character(top, SCharacter::kShape, 14), 1);
    std::vector<const SObject*> mappedIn;
    player->onGlobalToLocal = [&](SObject* node, SPOINT* p, bool) {
        mappedIn.push_back(node);
        p->x -= 1000;
        p->y -= 2000;
    };

    // Without a 3D ancestor the point stays as it is.
    SPOINT flat{4321, 8765};
    leaf->adjustPointForSurfaces(&flat);
    EXPECT_EQ(flat.x, 4321);
    EXPECT_EQ(flat.y, 8765);
    EXPECT_TRUE(mappedIn.empty());

    // With one, the point is mapped into it and taken to its pixels.
    player->transformed3D.insert(plane);
    const struct {
        SPOINT in;
        SPOINT out;
    } rows[] = {
            {{4321, 8765}, {(4321 - 1000) / 20, (8765 - 2000) / 20}},
            {{1000, 2000}, {0, 0}},
            {{990, 1985}, {(990 - 1000) / 20, (1985 - 2000) / 20}},
    };
    for (const auto& row : rows) {
        mappedIn.clear();
        SPOINT p = row.in;
        leaf->adjustPointForSurfaces(&p);
        EXPECT_EQ(p.x, row.out.x) << row.in.x;
        EXPECT_EQ(p.y, row.out.y) << row.in.y;
        ASSERT_EQ(mappedIn.size(), 1u);
        EXPECT_EQ(mappedIn[0], plane) << "the nearest 3D ancestor maps it";
    }
}

TEST_F(NodeCoordinatesTest, ForgetCallbacksClearTheFirstMatchingSlot) {
    int a = 0;
    int b = 0;
    int c = 0;
    struct Row {
        void* before[2];
        const void* forgotten;
        void* after[2];
    };
    const Row rows[] = {
            {{&a, &b}, &a, {nullptr, &b}},
            {{&a, &b}, &b, {&a, nullptr}},
            {{&a, &a}, &a, {nullptr, &a}},
            {{&a, &b}, &c, {&a, &b}},
            {{nullptr, &b}, &b, {nullptr, nullptr}},
    };
    SObject* top = parentIn(9);
    SCharacter* shape = character(top, SCharacter::kShape, 20);
    SCharacter* morph = character(top, SCharacter::kMorphShape, 21);
    ShapeDrawer drawer(nullptr);
    for (const Row& row : rows) {
        void* slots[2] = {row.before[0], row.before[1]};
        clearMatchingSlot(slots, row.forgotten);
        EXPECT_EQ(slots[0], row.after[0]);
        EXPECT_EQ(slots[1], row.after[1]);

        shape->u.shape.cache[0] = row.before[0];
        shape->u.shape.cache[1] = row.before[1];
        clearMatchingSlot(shape, row.forgotten);
        EXPECT_EQ(shape->u.shape.cache[0], row.after[0]);
        EXPECT_EQ(shape->u.shape.cache[1], row.after[1]);

        morph->u.morph.cache[0] = row.before[0];
        morph->u.morph.cache[1] = row.before[1];
        clearMatchingSlot(morph, row.forgotten);
        EXPECT_EQ(morph->u.morph.cache[0], row.after[0]);
        EXPECT_EQ(morph->u.morph.cache[1], row.after[1]);

        *drawer.gpuShapeSlot(0) = row.before[0];
        *drawer.gpuShapeSlot(1) = row.before[1];
        clearMatchingSlot(&drawer, row.forgotten);
        EXPECT_EQ(*drawer.gpuShapeSlot(0), row.after[0]);
        EXPECT_EQ(*drawer.gpuShapeSlot(1), row.after[1]);
    }
    shape->u.shape.cache[0] = shape->u.shape.cache[1] = nullptr;
    morph->u.morph.cache[0] = morph->u.morph.cache[1] = nullptr;
    *drawer.gpuShapeSlot(0) = *drawer.gpuShapeSlot(1) = nullptr;
}
