// Shape, MorphShape and StaticText: which of them script may construct, the
// shape's one Graphics drawing on the shape's node, and the text of a placed
// static text read per content version (lines run together before version
// 10, a newline between them from 10 on).
#include "api/display/GraphicsObject.h"
#include "api/display/ShapeObject.h"
#include "tests/api/display/PlayedMovieFixture.h"

#include "player/display/shapes/ShapeDrawer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace shape_natives_test {

constexpr int32_t kShapeClassId = 410;
constexpr int32_t kMorphShapeClassId = 409;
constexpr int32_t kStaticTextClassId = 411;
constexpr uint16_t kFontId = 1;
constexpr uint16_t kTextId = 2;

class ShapeNatives : public PlayedMovieFixture {
protected:

    // Constructs the class as content does (through its class object's
    // construct); the new object, or what was raised.
    Thrown constructByContent(int32_t classId, ScriptObject** made)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr);
        *made = nullptr;
        return run([&] {
            Atom argv[] = {cls->toAtom()};
            *made = keep(atomToObject(cls->construct(0, argv)));
        });
    }

    // A movie of the version defining a font ('a', 'b', 'c') and a static
    // text of two records, "ab" on the first line and "c" on the next,
    // played to its first frame; the placed text's node.
    SObject* playTwoLineText(uint8_t version)
    {
        swftest::SwfMovieBuilder b;
        b.version(version);
        swftest::DefineFont2 font;
        font.id = kFontId;
        font.name = "Lines";
        for (uint16_t code : {u'a', u'b', u'c'}) {
            swftest::FontGlyph g;
            g.shape = {0x10, 0x00};
            g.code = code;
            g.advance = 500;
            font.glyphs.push_back(g);
        }
        font.layout = swftest::FontLayout{800, 200, 0, {}};
        b.add(swftest::defineFont2(font));
        swftest::DefineText text;
        text.id = kTextId;
        text.bounds = {0, 2000, 0, 2000, {}};
        swftest::TextRecord first;
        first.fontId = kFontId;
        first.xOffset = 0;
        first.yOffset = 0;
        first.glyphs = {{0, 10}, {1, 10}};
        swftest::TextRecord second;
        second.fontId = kFontId;
        second.xOffset = 0;
        second.yOffset = 300;
        second.glyphs = {{2, 10}};
        text.records = {first, second};
        b.add(swftest::defineText(text));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = kTextId;
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        return playFirstFrame(b, false);
    }

    // The StaticText the player makes for a placed node: the node parked
    // for the constructor, then the class constructed.
    StaticTextObject* staticTextFor(SObject* node)
    {
        if (ScriptObject* existing = node->getScriptObject())
            return dynamic_cast<StaticTextObject*>(existing);
        return dynamic_cast<StaticTextObject*>(constructParked(kStaticTextClassId, node));
    }
};

TEST_F(ShapeNatives, OnlyShapeIsConstructibleByContent)
{
    struct Row {
        int32_t classId;
        bool refused;
        const char* className;
    };
    const Row rows[] = {
        {kShapeClassId, false, "Shape"},
        {kMorphShapeClassId, true, "MorphShape"},
        {kStaticTextClassId, true, "StaticText"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        ScriptObject* made = nullptr;
        const Thrown thrown = constructByContent(row.classId, &made);
        EXPECT_EQ(thrown.raised, row.refused) << thrown.message;
        if (row.refused) {
            EXPECT_EQ(thrown.className, "ArgumentError");
            EXPECT_EQ(thrown.id, 2012);
            EXPECT_NE(thrown.message.find(row.className), std::string::npos) << thrown.message;
            EXPECT_EQ(made, nullptr);
        } else {
            EXPECT_NE(dynamic_cast<ShapeObject*>(made), nullptr);
        }
    }
    // Nothing stays parked by a refused construction: a later Shape is
    // built without a node.
    ScriptObject* later = nullptr;
    EXPECT_FALSE(constructByContent(kShapeClassId, &later).raised);
    ASSERT_NE(dynamic_cast<ShapeObject*>(later), nullptr);
    EXPECT_EQ(static_cast<ShapeObject*>(later)->node(), nullptr);
}

TEST_F(ShapeNatives, TimelineOnlyClassesAdoptTheParkedNode)
{
    for (int32_t classId : {kMorphShapeClassId, kStaticTextClassId}) {
        SCOPED_TRACE(classId);
        SObject* node = placedNode(nullptr);
        DisplayObject* made = constructParked(classId, node);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->node(), node);
        EXPECT_EQ(node->getScriptObject(), made);
        EXPECT_EQ(core->nodeUnderConstruction(), nullptr);
    }
}

TEST_F(ShapeNatives, GraphicsIsMadeOnceAndDrawsOnTheShapesNode)
{
    auto* shape = make<ShapeObject>(kShapeClassId);
    GraphicsObject* first = nullptr;
    GraphicsObject* second = nullptr;
    const Thrown thrown = run([&] {
        first = shape->get_graphics();
        second = shape->get_graphics();
    });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->node(), shape->node());

    ASSERT_FALSE(run([&] {
                     first->beginFill(0xFF0000, 1);
                     first->drawRect(1, 2, 10, 20);
                     first->endFill();
                 }).raised);
    const ShapeDrawer* drawer = shape->node()->ext().shapeDrawer;
    ASSERT_NE(drawer, nullptr);
    EXPECT_GT(drawer->commandCount(), 0);
    // Pixels become twips on the shape's own node.
    EXPECT_EQ(drawer->edgeBounds().xmin, 20);
    EXPECT_EQ(drawer->edgeBounds().ymin, 40);
    EXPECT_EQ(drawer->edgeBounds().xmax, 220);
    EXPECT_EQ(drawer->edgeBounds().ymax, 440);

    // Another shape's graphics is its own.
    auto* other = make<ShapeObject>(kShapeClassId);
    GraphicsObject* otherGraphics = nullptr;
    ASSERT_FALSE(run([&] { otherGraphics = other->get_graphics(); }).raised);
    EXPECT_NE(otherGraphics, first);
    EXPECT_EQ(other->node()->ext().shapeDrawer, nullptr);
}

TEST_F(ShapeNatives, StaticTextLinesFollowTheContentVersion)
{
    struct Row {
        uint8_t version;
        const char* expected;
    };
    const Row rows[] = {
        {9, "abc"},
        {10, "ab\nc"},
        {11, "ab\nc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.version));
        SObject* node = playTwoLineText(row.version);
        ASSERT_NE(node, nullptr);
        StaticTextObject* text = staticTextFor(node);
        ASSERT_NE(text, nullptr);
        String* read = nullptr;
        ASSERT_FALSE(run([&] { read = text->get_text(); }).raised);
        EXPECT_EQ(this->text(read), row.expected);
    }
}

TEST_F(ShapeNatives, StaticTextWithoutTextReadsNull)
{
    // A StaticText over a node with no text character.
    SObject* node = placedNode(nullptr);
    StaticTextObject* text = staticTextFor(node);
    ASSERT_NE(text, nullptr);
    String* read = reinterpret_cast<String*>(1);
    ASSERT_FALSE(run([&] { read = text->get_text(); }).raised);
    EXPECT_EQ(read, nullptr);
}

TEST_F(ShapeNatives, StaticTextCountsItsTextRecord)
{
    StaticTextObject* text = staticTextFor(placedNode(nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->bytesUsed(), text->DisplayObject::bytesUsed() + StaticTextObject::kTextBytes);
    EXPECT_EQ(StaticTextObject::kTextBytes, 1056u);
}

}  // namespace shape_natives_test
}  // namespace tolvane
