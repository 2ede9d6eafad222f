// Buttons under the pointer: a classic button is hit through its hit-test
// records, never through the state children it shows, and the button itself
// is the target (so its trackAsMenu flag is seen); a record missed nearby
// offers the button to the touch tolerance search. The same records give a
// button's global bounds; edit text gives its engine's auto-size bounds.
#include "tests/player/display/RenderTest.h"

#include "player/display/hit/HitTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <vector>

namespace button_hit_test {

constexpr uint16_t kHitShapeId = 1;   // 20 x 20 pixels at its origin
constexpr uint16_t kUpShapeId = 2;    // 20 x 10 pixels at its origin
constexpr uint16_t kMenuButtonId = 10;
constexpr uint16_t kPlainButtonId = 11;
constexpr uint16_t kFieldId = 12;

// Where things are, in pixels (one render unit per pixel).
struct Layout {
    int32_t x, y;
};
// The menu button (DefineButton2, trackAsMenu): placed at (10, 10); its hit
// record at its origin, its up/over/down record 60 pixels to the right.
constexpr Layout kMenuAt{10, 10};
constexpr Layout kMenuUpRecord{60, 0};
// The plain button (DefineButton): placed at (150, 10); its up record at
// its origin, its hit record 20 pixels lower.
constexpr Layout kPlainAt{150, 10};
constexpr Layout kPlainHitRecord{0, 20};
constexpr int32_t kHitSide = 20;
constexpr int32_t kUpWidth = 20, kUpHeight = 10;
constexpr int32_t kStageWidth = 240, kStageHeight = 100;

swftest::SwfTag filledRectangle(uint16_t id, int32_t w, int32_t h)
{
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = {0, w * 20, 0, h * 20, {}};
    swftest::ShapeStyles styles;
    styles.fills.push_back(swftest::FillStyle::solid({200, 30, 30, 255}));
    shape.shape = RenderTest::rectangleRecords(0, 0, w, h, &styles, false, true);
    return swftest::defineShape(shape);
}

swftest::ButtonRecord record(uint8_t states, uint16_t id, uint16_t depth, Layout at)
{
    swftest::ButtonRecord r;
    r.states = states;
    r.characterId = id;
    r.depth = depth;
    r.matrix = swftest::Matrix::translation(at.x * 20, at.y * 20);
    return r;
}

swftest::SwfTag placeAt(uint16_t depth, uint16_t id, Layout at)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = swftest::Matrix::translation(at.x * 20, at.y * 20);
    return swftest::placeObject2(p);
}

// The two buttons and, when asked, an edit text of 50 x 15 pixels at (30,
// 50).
constexpr Layout kFieldAt{30, 50};

swftest::SwfMovieBuilder buttonMovie(bool withField = false)
{
    using swftest::kButtonDown;
    using swftest::kButtonHitTest;
    using swftest::kButtonOver;
    using swftest::kButtonUp;
    swftest::SwfMovieBuilder b;
    b.version(8);
    b.frameRect({0, kStageWidth * 20, 0, kStageHeight * 20, {}});
    b.add(filledRectangle(kHitShapeId, kHitSide, kHitSide)).add(filledRectangle(kUpShapeId, kUpWidth, kUpHeight));
    swftest::DefineButton2 menu;
    menu.id = kMenuButtonId;
    menu.trackAsMenu = true;
    menu.records = {record(kButtonUp | kButtonOver | kButtonDown, kUpShapeId, 1, kMenuUpRecord),
                    record(kButtonHitTest, kHitShapeId, 2, {0, 0})};
    menu.conditions.clear();
    b.add(swftest::defineButton2(menu));
    swftest::DefineButton plain;
    plain.id = kPlainButtonId;
    plain.records = {record(kButtonUp | kButtonOver | kButtonDown, kUpShapeId, 1, {0, 0}),
                     record(kButtonHitTest, kHitShapeId, 2, kPlainHitRecord)};
    b.add(swftest::defineButton(plain));
    b.add(placeAt(1, kMenuButtonId, kMenuAt)).add(placeAt(2, kPlainButtonId, kPlainAt));
    if (withField) {
        swftest::DefineEditText text;
        text.id = kFieldId;
        text.bounds = {0, 1000, 0, 300, {}};
        text.variableName = "";
        b.add(swftest::defineEditText(text)).add(placeAt(3, kFieldId, kFieldAt));
    }
    b.add(swftest::showFrame()).add(swftest::end());
    return b;
}

// A DefineButton2 whose only hit record is an edit text of 50 x 15 pixels,
// placed at (30, 50); it shows a shape elsewhere.
constexpr uint16_t kFieldButtonId = 13;

swftest::SwfMovieBuilder fieldButtonMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(8);
    b.frameRect({0, kStageWidth * 20, 0, kStageHeight * 20, {}});
    b.add(filledRectangle(kUpShapeId, kUpWidth, kUpHeight));
    swftest::DefineEditText text;
    text.id = kFieldId;
    text.bounds = {0, 1000, 0, 300, {}};
    b.add(swftest::defineEditText(text));
    swftest::DefineButton2 button;
    button.id = kFieldButtonId;
    button.records = {record(swftest::kButtonUp | swftest::kButtonOver | swftest::kButtonDown, kUpShapeId, 1,
                             kMenuUpRecord),
                      record(swftest::kButtonHitTest, kFieldId, 2, {0, 0})};
    button.conditions.clear();
    b.add(swftest::defineButton2(button)).add(placeAt(1, kFieldButtonId, kFieldAt));
    b.add(swftest::showFrame()).add(swftest::end());
    return b;
}

}  // namespace button_hit_test

using namespace button_hit_test;

class ButtonHitTestTest : public RenderTest {
protected:
    // Installs the movie, plays its first frame and draws it.
    void play(const swftest::SwfMovieBuilder& builder)
    {
        ScriptPlayer* m = installRootMovie(builder);
        attach(kStageWidth, kStageHeight);
        ASSERT_EQ(m->seekFrame(0, false), 0);
        root = m->rootNode();
        ASSERT_NE(root, nullptr);
        list->updateScreen();
    }
    SObject* childAt(SObject* parent, int32_t depth)
    {
        for (SObject* n = parent->firstChild; n; n = n->nextSibling) {
            if (n->depth == depth)
                return n;
        }
        return nullptr;
    }
    // The interactive walk without the tolerance search.
    SObject* exactTarget(int32_t x, int32_t y)
    {
        return displayListHitWalk(list, SPOINT{x, y}, 0, 0, nullptr);
    }
    SObject* toleranceTarget(int32_t x, int32_t y)
    {
        list->setNeedsRedraw();
        return list->hitTest(SPOINT{x, y}, 0);
    }

    SObject* root = nullptr;

    // A script button shifted 10 pixels right in a script movie on a stage
    // of the width, and one state object per rectangle (x, y, width, height
    // in pixels of its own space), each a node kept in a hidden holder; the
    // button's own fake object goes to *object.
    struct StateRect {
        int32_t x, y, w, h;
    };
    SObject* scriptButtonWithStates(int32_t stageWidth, const std::vector<StateRect>& rects,
                                    FakeDisplayObject** object, std::vector<FakeDisplayObject*>* states)
    {
        attach(stageWidth, 40);
        SObject* parent = parentIn(10, true);
        SObject* button = scriptButton(parent, 10, 0x3, object);
        if (!button)
            return nullptr;
        SObject* holder = sprite(parent, 2);
        holder->flags &= ~SObject::Visible;
        for (size_t i = 0; i < rects.size(); ++i) {
            const StateRect& r = rects[i];
            SObject* node = rectangle(holder, static_cast<int32_t>(i) + 1, r.x, r.y, r.w, r.h, kBlue);
            FakeDisplayObject* made = player->newDisplayObject(431);
            keep(made);
            made->node = node;
            states->push_back(made);
        }
        return button;
    }
};

TEST_F(ButtonHitTestTest, AButtonIsHitThroughItsHitRecordsAndIsItselfTheTarget)
{
    play(buttonMovie());
    ASSERT_FALSE(HasFatalFailure());
    SObject* menu = childAt(root, 1);
    SObject* plain = childAt(root, 2);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(menu->kind, SCharacter::kButton);
    ASSERT_EQ(plain->kind, SCharacter::kButton);
    // Each shows its up state: one child, the up shape, which lies outside
    // the hit record of the menu button and above that of the plain one.
    for (SObject* button : {menu, plain}) {
        ASSERT_NE(button->firstChild.value(), nullptr);
        EXPECT_EQ(button->firstChild->character->m_id, kUpShapeId);
        EXPECT_EQ(button->firstChild->nextSibling.value(), nullptr);
    }
    const int32_t menuUpX = kMenuAt.x + kMenuUpRecord.x + kUpWidth / 2;
    const int32_t plainHitY = kPlainAt.y + kPlainHitRecord.y + kHitSide / 2;
    struct Case {
        const char* what;
        int32_t x, y;
        SObject* exact;      // the walk alone
        SObject* tolerant;   // with the display list's tolerance search
    };
    const Case cases[] = {
        {"inside the menu button's hit record", kMenuAt.x + 5, kMenuAt.y + 5, menu, menu},
        {"on the menu button's up child, far from its hit record", menuUpX, kMenuAt.y + 5, nullptr, nullptr},
        {"20 pixels below the menu button: only the tolerance finds it", kMenuAt.x + 5, kMenuAt.y + kHitSide + 20,
         nullptr, menu},
        {"inside the plain button's hit record", kPlainAt.x + 5, plainHitY, plain, plain},
        {"on the plain button's up child, outside its hit record", kPlainAt.x + 5, kPlainAt.y + 5, nullptr, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exactTarget(c.x, c.y), c.exact);
        EXPECT_EQ(toleranceTarget(c.x, c.y), c.tolerant);
    }
    // The target is the button, so its menu flag is seen.
    SObject* hit = toleranceTarget(kMenuAt.x + 5, kMenuAt.y + 5);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->getTrackAsMenu());
    EXPECT_FALSE(toleranceTarget(kPlainAt.x + 5, plainHitY)->getTrackAsMenu());
    EXPECT_EQ(player->m_renderSuspendCount, 0) << "lowered on every exit";
}

TEST_F(ButtonHitTestTest, TheHitRecordFollowsTheButtonAndItsRecordMatrix)
{
    play(buttonMovie());
    ASSERT_FALSE(HasFatalFailure());
    SObject* menu = childAt(root, 1);
    ASSERT_NE(menu, nullptr);
    // Moved 50 pixels down: the old place misses, the new one hits.
    MATRIX moved = menu->matrix;
    moved.ty += 50 * 20;
    menu->setMatrix(moved);
    menu->setDirty(SObject::Changed);
    list->updateScreen();
    EXPECT_EQ(exactTarget(kMenuAt.x + 5, kMenuAt.y + 5), nullptr);
    EXPECT_EQ(exactTarget(kMenuAt.x + 5, kMenuAt.y + 55), menu);
    // Hidden, it takes nothing.
    menu->flags &= ~SObject::Visible;
    EXPECT_EQ(exactTarget(kMenuAt.x + 5, kMenuAt.y + 55), nullptr);
}

// Every record of a long list is read, with a time bound: a button of over
// a megabyte of records whose only hit record is the last.
TEST_F(ButtonHitTestTest, AMegabyteOfRecordsIsReadToItsLastHitRecord)
{
    swftest::SwfMovieBuilder b;
    b.version(8);
    b.frameRect({0, kStageWidth * 20, 0, kStageHeight * 20, {}});
    b.add(filledRectangle(kHitShapeId, kHitSide, kHitSide)).add(filledRectangle(kUpShapeId, kUpWidth, kUpHeight));
    swftest::DefineButton2 many;
    many.id = kMenuButtonId;
    constexpr int kRecords = 160000;  // seven bytes each
    for (int i = 0; i < kRecords; ++i)
        many.records.push_back(record(swftest::kButtonOver, kUpShapeId, static_cast<uint16_t>(i % 60000 + 1), {0, 0}));
    many.records.push_back(record(swftest::kButtonHitTest, kHitShapeId, 60001, {40, 0}));
    many.conditions.clear();
    const swftest::SwfTag tag = swftest::defineButton2(many);
    ASSERT_GT(tag.body.size(), size_t{1} << 20);
    b.add(tag).add(placeAt(1, kMenuButtonId, {0, 0}));
    b.add(swftest::showFrame()).add(swftest::end());
    const double start = testsupport::threadCpuSeconds();
    play(b);
    ASSERT_FALSE(HasFatalFailure());
    SObject* button = childAt(root, 1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(exactTarget(45, 5), button);
    EXPECT_EQ(exactTarget(5, 5), nullptr);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(ButtonHitTestTest, AnEditTextHitRecordIsHitByTheFieldsBounds)
{
    play(fieldButtonMovie());
    ASSERT_FALSE(HasFatalFailure());
    SObject* button = childAt(root, 1);
    ASSERT_NE(button, nullptr);
    struct Row {
        const char* what;
        int32_t x;
        int32_t y;
        bool hit;
    };
    const Row rows[] = {
            {"inside the field", kFieldAt.x + 5, kFieldAt.y + 5, true},
            {"at its far corner", kFieldAt.x + 49, kFieldAt.y + 14, true},
            {"right of it", kFieldAt.x + 55, kFieldAt.y + 5, false},
            {"below it", kFieldAt.x + 5, kFieldAt.y + 20, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(exactTarget(row.x, row.y), row.hit ? button : nullptr) << row.what;
}

TEST_F(ButtonHitTestTest, GlobalBoundsOfButtonsAndEditTextComeFromTheirRecordsAndEngines)
{
    play(buttonMovie(true));
    ASSERT_FALSE(HasFatalFailure());
    SObject* menu = childAt(root, 1);
    SObject* plain = childAt(root, 2);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(plain, nullptr);
    auto pixels = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return SRECT{x0, x1, y0, y1}; };
    struct Case {
        const char* what;
        SObject* node;
        bool visibleStates;
        SRECT expected;  // render units (pixels)
    };
    const Case cases[] = {
        {"menu button: its hit record and its up record, placed", menu, false,
         pixels(kMenuAt.x, kMenuAt.y, kMenuAt.x + kMenuUpRecord.x + kUpWidth, kMenuAt.y + kHitSide)},
        {"plain button: its up record above its hit record", plain, false,
         pixels(kPlainAt.x, kPlainAt.y, kPlainAt.x + kHitSide, kPlainAt.y + kPlainHitRecord.y + kHitSide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SRECT out;
        c.node->calcGlobalBounds(&out, c.visibleStates);
        EXPECT_EQ(out, c.expected);
    }
    // With the visible states asked, the records' own character bounds
    // (twips) are united: the hit and up shapes at their origins.
    SRECT own;
    menu->calcGlobalBounds(&own, true);
    EXPECT_EQ(own, (SRECT{0, kHitSide * 20, 0, kHitSide * 20}));
    // Edit text: its engine's auto-size bounds, placed; none while the
    // engine has none to give.
    SObject* field = childAt(root, 3);
    ASSERT_NE(field, nullptr);
    RichEdit* engine = field->ext().editText.value();
    ASSERT_NE(engine, nullptr);
    SRECT fieldBounds;
    field->calcGlobalBounds(&fieldBounds, false);
    EXPECT_TRUE(rectIsEmpty(&fieldBounds));
    player->autoSizeBounds[engine] = SRECT{0, 60 * 20, 0, 15 * 20};
    field->calcGlobalBounds(&fieldBounds, false);
    EXPECT_EQ(fieldBounds, pixels(kFieldAt.x, kFieldAt.y, kFieldAt.x + 60, kFieldAt.y + 15));
    // A shape has none.
    SObject* upChild = menu->firstChild;
    SRECT none;
    upChild->calcGlobalBounds(&none, false);
    EXPECT_TRUE(rectIsEmpty(&none));
}

// A button of a script movie takes its global bounds from its hit-test
// state object's node, placed under the button.
TEST_F(ButtonHitTestTest, AScriptButtonsGlobalBoundsAreThoseOfItsHitTestState)
{
    // The state: an 8 x 6 pixel rectangle at (2, 3) of its own space, kept
    // in a hidden holder.
    FakeDisplayObject* object = nullptr;
    std::vector<FakeDisplayObject*> made;
    SObject* button = scriptButtonWithStates(40, {{2, 3, 8, 6}}, &object, &made);
    ASSERT_NE(button, nullptr);
    FakeDisplayObject* stateObject = made[0];

    SRECT out;
    button->calcGlobalBounds(&out, false);
    EXPECT_TRUE(rectIsEmpty(&out)) << "no hit-test state yet";
    object->hitTestState = stateObject->opaque();
    button->calcGlobalBounds(&out, false);
    EXPECT_EQ(out, (SRECT{10 + 2, 10 + 2 + 8, 3, 3 + 6})) << "the state under the button, 10 pixels right";
}

// A script button is hit through its hit-test state: a point beside the
// state's drawing is found by the tolerance search, which answers the button
// itself (never the state's node); far away nothing is found.
TEST_F(ButtonHitTestTest, AScriptButtonMissedNearItsHitTestStateIsFoundByTheSearch)
{
    // The state: an 8 x 6 pixel rectangle at (2, 3) of its own space, shown
    // at (12, 3) under the button.
    FakeDisplayObject* object = nullptr;
    std::vector<FakeDisplayObject*> made;
    SObject* button = scriptButtonWithStates(120, {{2, 3, 8, 6}}, &object, &made);
    ASSERT_NE(button, nullptr);
    object->hitTestState = made[0]->opaque();
    list->updateScreen();
    struct Case {
        const char* what;
        int32_t x, y;
        SObject* exact;
        SObject* tolerant;
    };
    const Case cases[] = {
        {"inside the state", 14, 5, button, button},
        {"five pixels right of the state", 25, 5, nullptr, button},
        {"three pixels below the state", 14, 12, nullptr, button},
        {"beyond the search distance", 20 + DisplayList::kHitSearchDistance + 10, 5, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exactTarget(c.x, c.y), c.exact);
        EXPECT_EQ(toleranceTarget(c.x, c.y), c.tolerant);
    }
    EXPECT_EQ(player->m_renderSuspendCount, 0) << "lowered on every exit";
}

// With the visible states asked for, a script button's global bounds unite
// its up, over and down state objects' nodes (the hit-test state left out);
// without, the hit-test state alone counts.
TEST_F(ButtonHitTestTest, AScriptButtonsVisibleStateBoundsUniteItsUpOverAndDownStates)
{
    // Each state a rectangle of its own space: (x, y, width, height); the
    // bounds come out in the list's root space, as the hit-test row above.
    const std::vector<StateRect> shapes = {{2, 3, 8, 6}, {20, 1, 4, 4}, {0, 12, 3, 2}, {30, 30, 5, 5}};
    FakeDisplayObject* object = nullptr;
    std::vector<FakeDisplayObject*> states;
    SObject* button = scriptButtonWithStates(60, shapes, &object, &states);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(states.size(), 4u);
    auto placed = [](std::initializer_list<int> which, const std::vector<StateRect>& all) {
        SRECT out;
        rectSetEmpty(&out);
        for (int i : which) {
            const StateRect& s = all[static_cast<size_t>(i)];
            SRECT r{10 + s.x, 10 + s.x + s.w, s.y, s.y + s.h};
            rectUnion(&out, &r, &out);
        }
        return out;
    };
    struct Row {
        const char* what;
        bool up, over, down, hit;
        bool visibleStates;
        std::initializer_list<int> counted;
    };
    const Row rows[] = {
        {"up alone", true, false, false, true, true, {0}},
        {"up and over", true, true, false, true, true, {0, 1}},
        {"all three visible", true, true, true, true, true, {0, 1, 2}},
        {"down alone", false, false, true, false, true, {2}},
        {"hit test asked", true, true, true, true, false, {3}},
        {"hit test asked, none set", true, true, true, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        object->visibleStates[0] = row.up ? states[0]->opaque() : nullptr;
        object->visibleStates[1] = row.over ? states[1]->opaque() : nullptr;
        object->visibleStates[2] = row.down ? states[2]->opaque() : nullptr;
        object->hitTestState = row.hit ? states[3]->opaque() : nullptr;
        SRECT out;
        button->calcGlobalBounds(&out, row.visibleStates);
        const SRECT expected = placed(row.counted, shapes);
        if (rectIsEmpty(&expected))
            EXPECT_TRUE(rectIsEmpty(&out));
        else
            EXPECT_EQ(out, expected);
    }
}
