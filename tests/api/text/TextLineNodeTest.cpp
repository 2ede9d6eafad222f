// The display node of a text-engine line: a line's node is the line node
// class on the text-engine line character, drawn for the line it belongs to,
// and answers the display list's bounds and memory queries from the line.

#include "api/text/engine/TextSObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/SCharacter.h"
#include "tests/api/text/TextBlockFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class TextLineNode : public TextBlockFixture {
protected:
    // One line of text in a device font at 12 pixels.
    TextLineObject* deviceLine(const char16_t* content = u"Hello line")
    {
        const Atom b = block(textElement(content, format()));
        TextLineObject* line = lineOf(createLine(b, kNullObjectAtom, 1000));
        EXPECT_NE(line, nullptr);
        return line;
    }
    static void expectRect(const SRECT& want, const SRECT& got, const char* what)
    {
        EXPECT_EQ(want.xmin, got.xmin) << what;
        EXPECT_EQ(want.ymin, got.ymin) << what;
        EXPECT_EQ(want.xmax, got.xmax) << what;
        EXPECT_EQ(want.ymax, got.ymax) << what;
    }
};

TEST_F(TextLineNode, ALinesNodeIsTheLineNodeOnTheTextLineCharacterAndNamedByThePlayer)
{
    const int32_t before = player->instanceCounter();
    TextLineObject* line = deviceLine();
    ASSERT_NE(line, nullptr);
    TextSObject* node = TextSObject::of(line->node());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, SCharacter::kTextLine);
    ASSERT_NE(node->character, nullptr);
    EXPECT_EQ(node->character->m_id, SCharacter::kIdTextLine);
    EXPECT_EQ(node->line(), line);
    EXPECT_EQ(node->getScriptObject(), line);
    // Shown, with a generated name one past the player's counter.
    EXPECT_NE(node->flags & SObject::Visible, 0u);
    EXPECT_EQ(player->instanceCounter(), before + 1);
    EXPECT_NE(node->flags & SObject::GeneratedName, 0u);
    EXPECT_EQ(textOf(get(line->toAtom(), "name")), "instance" + std::to_string(before + 1));
}

TEST_F(TextLineNode, BoundsComeFromTheLinesInkAndLogicalRectangles)
{
    TextLineObject* line = deviceLine();
    ASSERT_NE(line, nullptr);
    TextSObject* node = TextSObject::of(line->node());
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(rectIsEmpty(&line->inkBounds()));
    SRECT got;
    for (const bool shapeBounds : {false, true}) {
        node->calcCharacterBounds(shapeBounds, &got);
        expectRect(line->inkBounds(), got, "character bounds");
    }
    node->calcTextBounds(&got);
    expectRect(line->inkBounds(), got, "text bounds");
    node->getLogicalBounds(&got);
    expectRect(line->bounds(), got, "logical bounds");
    // The ink under a transform: scaled, turned and moved.
    const struct {
        double a, b, c, d;
        int32_t tx, ty;
    } matrices[] = {{1, 0, 0, 1, 0, 0}, {2, 0, 0, 3, 100, -40}, {0, 1, -1, 0, 7, 9}, {0.5, 0.25, -0.25, 0.5, 0, 0}};
    for (const auto& m : matrices) {
        MATRIX t;
        matrixSet(&t, m.a, m.b, m.c, m.d, m.tx, m.ty);
        SRECT want;
        const SRECT ink = line->inkBounds();
        matrixTransformRect(&t, &ink, &want);
        node->calcTransformedBounds(t, &got);
        expectRect(want, got, "transformed bounds");
    }
}

TEST_F(TextLineNode, DeviceFontRunsAreDeviceGlyphsAndAFreshNodeHoldsItsBaseSize)
{
    TextLineObject* line = deviceLine();
    ASSERT_NE(line, nullptr);
    TextSObject* node = TextSObject::of(line->node());
    ASSERT_NE(node, nullptr);
    ASSERT_GT(line->deviceClusters(), 0u);
    ASSERT_FALSE(line->scalingMode3());
    EXPECT_TRUE(node->hasDeviceGlyphs());
    EXPECT_EQ(node->hasOutlineGlyphs(), line->outlineClusters() > 0);
    EXPECT_EQ(node->memoryUsage(), 396u);
}

TEST_F(TextLineNode, ANodeWhoseObjectIsNotItsLineAnswersNothing)
{
    TextLineObject* line = deviceLine();
    ASSERT_NE(line, nullptr);
    TextSObject* node = TextSObject::of(line->node());
    ASSERT_NE(node, nullptr);
    // Detached from its object, the node no longer reads the line.
    node->setScriptObject(nullptr);
    EXPECT_EQ(node->line(), nullptr);
    SRECT got;
    node->calcCharacterBounds(true, &got);
    EXPECT_TRUE(rectIsEmpty(&got));
    EXPECT_FALSE(node->hasDeviceGlyphs());
    EXPECT_FALSE(node->hasOutlineGlyphs());
    node->setScriptObject(line);
    EXPECT_EQ(node->line(), line);
}

}  // namespace
}  // namespace tolvane
