// What takes the pointer beyond plain shapes: text fields by their bounds
// (they draw nothing where they hold no text) and by their links, text
// lines by their bounds, classic clips by their own drawing and through
// their hitArea member.
#include "tests/player/display/RenderTest.h"

#include "player/classic/model/ScriptObject.h"
#include "player/display/hit/HitTest.h"
#include "player/display/shapes/ShapeDrawer.h"

namespace {

constexpr uint32_t kFieldWasStatic = 0x400;
constexpr uint32_t kFieldNotSelectable = 0x1000;
constexpr int kSpriteClassIndex = 431;
// A classic clip event that makes a clip act as a button (press).
constexpr uint32_t kPressClipEvent = 0x400;

SRECT pixelRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return SRECT{x * 20, (x + w) * 20, y * 20, (y + h) * 20};
}

}  // namespace

class PointerTargetTest : public RenderTest {
protected:
    // A text field at (x, y) pixels, its laid-out bounds w x h pixels from
    // its origin; it draws nothing.
    SObject* field(SObject* parent, int32_t depth, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags = 0)
    {
        SObject* node = place(parent, character(parent, SCharacter::kEditText, static_cast<uint16_t>(depth + 500)),
                              depth);
        if (!node)
            return nullptr;
        MATRIX m = node->matrix;
        m.tx = x * 20;
        m.ty = y * 20;
        node->setMatrix(m);
        RichEdit* engine = node->ext().editText.value();
        EXPECT_NE(engine, nullptr);
        player->autoSizeBounds[engine] = pixelRect(0, 0, w, h);
        player->fieldFlags[engine] = flags;
        return node;
    }
    // A square of pixels filled by a drawing recorder on node.
    static void drawSquare(SObject* node, int32_t x, int32_t y, int32_t side)
    {
        if (!node->ext().shapeDrawer)
            node->setDynamicShape(new ShapeDrawer(node));
        ShapeDrawer& d = *node->ext().shapeDrawer;
        d.beginFill(0xFF0000, 100, false);
        d.moveTo(x * 20, y * 20);
        d.lineTo((x + side) * 20, y * 20);
        d.lineTo((x + side) * 20, (y + side) * 20);
        d.lineTo(x * 20, (y + side) * 20);
        d.lineTo(x * 20, y * 20);
        d.endFill();
        node->setDirty(SObject::Changed);
    }
    // A filled square of pixels as a shape node of its own, of the movie
    // (by default the parent's).
    SObject* square(SObject* parent, int32_t depth, int32_t x, int32_t y, int32_t side, ScriptPlayer* movie = nullptr)
    {
        swftest::ShapeStyles styles;
        styles.fills.push_back(swftest::FillStyle::solid(rgba(kBlue)));
        SCharacter* c = characterOver(movie ? movie : parent->thread.value()->m_movie, SCharacter::kShape,
                                      swftag::kDefineShape3,
                                      rectangleRecords(x, y, side, side, &styles, false, true));
        c->m_bounds = pixelRect(x, y, side, side);
        c->m_edgeBounds = c->m_bounds;
        return place(parent, c, depth);
    }
    // A shape of a fill with a square hole: the square (x, y, side) less
    // the square inset by a quarter of the side.
    SObject* frame(SObject* parent, int32_t depth, int32_t x, int32_t y, int32_t side)
    {
        swftest::ShapeStyles styles;
        styles.fills.push_back(swftest::FillStyle::solid(rgba(kBlue)));
        swftest::ShapeRecordWriter wr(3);
        wr.styles(styles);
        const int32_t inset = side / 4;
        const int32_t squares[2][2] = {{x, side}, {x + inset, side - 2 * inset}};
        for (int i = 0; i < 2; ++i) {
            const int32_t at = squares[i][0];
            const int32_t size = squares[i][1] * 20;
            swftest::StyleChange start;
            start.moveTo = std::pair{at * 20, (y + at - x) * 20};
            if (i == 0)
                start.fill0 = 1;
            wr.styleChange(start);
            wr.straightEdge(size, 0);
            wr.straightEdge(0, size);
            wr.straightEdge(-size, 0);
            wr.straightEdge(0, -size);
        }
        wr.end();
        SCharacter* c = characterOver(parent->thread.value()->m_movie, SCharacter::kShape, swftag::kDefineShape3,
                                      wr.bytes());
        c->m_bounds = pixelRect(x, y, side, side);
        c->m_edgeBounds = c->m_bounds;
        return place(parent, c, depth);
    }
    FakeDisplayObject* bind(SObject* node, uint32_t displayFlags)
    {
        FakeDisplayObject* object = player->newDisplayObject(kSpriteClassIndex);
        object->displayFlags = displayFlags;
        keep(object);
        node->setScriptObject(object->opaque());
        object->node = node;
        return object;
    }
    SObject* target(int32_t x, int32_t y)
    {
        list->setNeedsRedraw();
        return list->hitTest(SPOINT{x, y}, 0);
    }
    SObject* exactTarget(int32_t x, int32_t y)
    {
        list->setNeedsRedraw();
        return displayListHitWalk(list, SPOINT{x, y}, 0, 0, nullptr);
    }
};

// The field's bounds are (10, 10) to (20, 15) pixels; at scale 2, (10, 10)
// to (30, 20).
TEST_F(PointerTargetTest, ATextFieldIsHitByItsBoundsThoughItDrawsNothing)
{
    attach(64, 48);
    SObject* parent = parentIn(8);
    SObject* text = field(parent, 1, 10, 10, 10, 5);
    ASSERT_NE(text, nullptr);
    list->updateScreen();
    ASSERT_EQ(text->edgeCache, nullptr) << "the field drew no edges";

    struct Row {
        const char* what;
        int32_t scale;
        int32_t x;
        int32_t y;
        bool exact;     // the exact walks (shape walk and pointer walk)
        bool nearest;   // the pointer walk with the tolerance search
    };
    const Row rows[] = {
            {"inside", 1, 12, 12, true, true},
            {"on its top left corner", 1, 10, 10, true, true},
            {"right of it", 1, 25, 12, false, true},
            {"far right of it", 1, 20 + DisplayList::kHitSearchDistance + 8, 12, false, false},
            {"inside once scaled", 2, 28, 18, true, true},
            {"below it once scaled", 2, 28, 21, false, true},
            {"outside it unscaled", 1, 28, 18, false, true},
    };
    for (const Row& row : rows) {
        MATRIX m = text->matrix;
        if (matrixIsFloat(&m)) {
            m._fp.a = static_cast<float>(row.scale);
            m._fp.d = static_cast<float>(row.scale);
        } else {
            m._fixed.a = row.scale << 16;
            m._fixed.d = row.scale << 16;
        }
        text->setMatrix(m);
        list->setNeedsRedraw();
        EXPECT_EQ(list->hitTestShape(SPOINT{row.x, row.y}), row.exact ? text : nullptr) << row.what;
        EXPECT_EQ(exactTarget(row.x, row.y), row.exact ? text : nullptr) << row.what;
        EXPECT_EQ(target(row.x, row.y), row.nearest ? text : nullptr) << row.what;
    }

    // A field whose engine reports no bounds has its character's (none
    // here) and takes nothing.
    player->autoSizeBounds.erase(text->ext().editText.value());
    EXPECT_EQ(exactTarget(12, 12), nullptr);
}

TEST_F(PointerTargetTest, AStaticFieldThatCannotBeSelectedTakesThePointerOnItsLinksOnly)
{
    struct Row {
        const char* what;
        bool script;
        uint32_t flags;
        uint32_t fieldDisplayFlags;  // 0x1 mouseEnabled (script movies)
        int32_t x;
        bool hit;
    };
    // The field spans x 10 to 30; its link x 10 to 15.
    const Row rows[] = {
            {"classic, plain, beside the link", false, 0, 0, 20, true},
            {"classic, was static, beside the link", false, kFieldWasStatic, 0, 20, true},
            {"classic, not selectable, beside the link", false, kFieldNotSelectable, 0, 20, true},
            {"classic, links only, on the link", false, kFieldWasStatic | kFieldNotSelectable, 0, 12, true},
            {"classic, links only, beside the link", false, kFieldWasStatic | kFieldNotSelectable, 0, 20, false},
            {"script, plain, enabled", true, 0, 0x3, 20, true},
            {"script, plain, not mouseEnabled", true, 0, 0x2, 20, false},
            {"script, links only, on the link", true, kFieldWasStatic | kFieldNotSelectable, 0x3, 12, true},
            {"script, links only, beside the link", true, kFieldWasStatic | kFieldNotSelectable, 0x3, 20, false},
            {"script, links only, on the link, not mouseEnabled", true, kFieldWasStatic | kFieldNotSelectable, 0x2,
             12, false},
    };
    attach(48, 32);
    int32_t depth = 0;
    for (const Row& row : rows) {
        SObject* parent = parentIn(10, row.script);
        SObject* text = field(parent, ++depth, 10, 10, 20, 6, row.flags);
        ASSERT_NE(text, nullptr);
        RichEdit* engine = text->ext().editText.value();
        player->fieldLinks[engine] = {pixelRect(0, 0, 5, 6)};
        if (row.script)
            bind(text, row.fieldDisplayFlags);
        EXPECT_EQ(exactTarget(row.x, 12), row.hit ? text : nullptr) << row.what;
        // Taken off the list for the next row.
        player->fieldLinks.erase(engine);
        text->flags &= ~SObject::Visible;
    }
}

TEST_F(PointerTargetTest, AFieldsLinkTakesThePointerFromAnImageItHolds)
{
    attach(48, 32);
    SObject* parent = parentIn(8);
    SObject* text = field(parent, 1, 0, 0, 40, 20);
    ASSERT_NE(text, nullptr);
    // An inline image: a shape held by the field, over its link on the left
    // half of the image only.
    SObject* image = square(text, 1, 10, 4, 10, movies.back());
    ASSERT_NE(image, nullptr);
    player->fieldLinks[text->ext().editText.value()] = {pixelRect(0, 0, 15, 20)};
    list->updateScreen();

    struct Row {
        const char* what;
        int32_t x;
        SObject* expected;
    };
    const Row rows[] = {
            {"the image over the link", 12, text},
            {"the image beside the link", 17, image},
            {"the field on the link, no image", 4, text},
            {"the field beside the link, no image", 30, text},
    };
    for (const Row& row : rows)
        EXPECT_EQ(exactTarget(row.x, 8), row.expected) << row.what;

    // A field that is not hit leaves the image the target over its link.
    player->autoSizeBounds.erase(text->ext().editText.value());
    EXPECT_EQ(exactTarget(12, 8), image);
}

TEST_F(PointerTargetTest, TextLinesAreHitByTheirBounds)
{
    attach(48, 32);
    SObject* parent = parentIn(10, true);
    // A frame from (4, 4) to (20, 20) with a hole from (8, 8) to (16, 16).
    SObject* line = frame(parent, 1, 4, 4, 16);
    ASSERT_NE(line, nullptr);
    list->updateScreen();
    EXPECT_EQ(exactTarget(5, 12), line) << "a shape is hit on its fill";
    EXPECT_EQ(exactTarget(12, 12), nullptr) << "and not in its hole";
    line->kind = SCharacter::kTextLine;
    struct Row {
        int32_t x;
        int32_t y;
        bool hit;
    };
    const Row rows[] = {{12, 12, true}, {4, 4, true}, {21, 12, false}, {12, 21, false}};
    for (const Row& row : rows)
        EXPECT_EQ(exactTarget(row.x, row.y), row.hit ? line : nullptr) << row.x << ", " << row.y;
}

TEST_F(PointerTargetTest, AClassicClipIsTheTargetOnItsOwnDrawing)
{
    attach(48, 32);
    SObject* parent = parentIn(8);
    SObject* outer = sprite(parent, 1);
    drawSquare(outer, 2, 2, 8);
    SObject* inner = sprite(outer, 1);
    drawSquare(inner, 6, 6, 8);
    SObject* shape = square(outer, 2, 30, 4, 6);
    list->updateScreen();

    struct Row {
        const char* what;
        int32_t x;
        int32_t y;
        SObject* expected;
    };
    const Row rows[] = {
            {"the outer clip's drawing only", 3, 3, outer},
            {"both drawings: the outer clip over its clip child", 8, 8, outer},
            {"the inner clip's drawing only", 12, 12, inner},
            {"a shape child", 32, 6, shape},
            {"nothing", 24, 24, nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(exactTarget(row.x, row.y), row.expected) << row.what;
}

TEST_F(PointerTargetTest, AClassicButtonClipIsHitThroughTheClipItsHitAreaNames)
{
    attach(48, 32);
    SObject* parent = parentIn(8);
    SObject* button = sprite(parent, 1);
    square(button, 1, 2, 2, 8);
    button->thread.value()->m_clipEvents |= kPressClipEvent;
    ASSERT_TRUE(button->actsAsButton());
    // The hit area: a hidden clip elsewhere with a square at (20, 20).
    SObject* area = sprite(parent, 2);
    square(area, 1, 20, 20, 6);
    area->flags &= ~SObject::Visible;
    list->updateScreen();

    EXPECT_EQ(exactTarget(4, 4), button) << "without a hitArea member the clip's own subtree";
    EXPECT_EQ(exactTarget(22, 22), nullptr);

    ScriptObject* buttonObject = button->thread.value()->ensureScriptObject();
    ScriptObject* areaObject = area->thread.value()->ensureScriptObject();
    ASSERT_NE(buttonObject, nullptr);
    ASSERT_NE(areaObject, nullptr);
    ASSERT_TRUE(buttonObject->setVariableByCString("hitArea", ScriptAtom::object(areaObject), 0));
    EXPECT_EQ(exactTarget(22, 22), button) << "inside the hidden hit area";
    EXPECT_EQ(exactTarget(4, 4), nullptr) << "its own subtree no longer counts";

    // A member that names no clip leaves the clip's own subtree.
    ASSERT_TRUE(buttonObject->setVariableByCString("hitArea", ScriptAtom::undefined(), 0));
    EXPECT_EQ(exactTarget(4, 4), button);
}
