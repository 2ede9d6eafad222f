// SimpleButton: the four states a placed button builds from its DefineButton2
// records (one record: that object; several: a Sprite of them in depth
// order; a record naming the button itself ignored), the state setters that
// show a replaced object at once only when its state is showing, the two
// display-list callbacks that report their errors instead of raising, the
// sound transform all buttons share, and the compiled constructor.
#include "api/display/SimpleButtonObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SpriteObject.h"
#include "api/media/SoundTransformObject.h"
#include "tests/api/display/PlayedMovieFixture.h"

#include "player/display/list/ChildArray.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace simple_button_natives_test {

constexpr int32_t kSimpleButtonClassId = 426;
constexpr int32_t kShapeClassId = 410;
constexpr int32_t kSpriteClassId = 431;
constexpr int32_t kSoundTransformClassId = 95;
constexpr uint16_t kUpShape = 1;
constexpr uint16_t kOverBack = 2;
constexpr uint16_t kOverFront = 3;
constexpr uint16_t kOverTie = 4;
constexpr uint16_t kDownShape = 5;
constexpr uint16_t kButtonId = 10;

class SimpleButtonNatives : public PlayedMovieFixture {
protected:

    static swftest::ButtonRecord record(uint8_t states, uint16_t id, uint16_t depth)
    {
        swftest::ButtonRecord r;
        r.states = states;
        r.characterId = id;
        r.depth = depth;
        return r;
    }

    // A script movie (version 10) of five empty shapes and a DefineButton2:
    // up one shape; over three (the front one first in the records, two at
    // the same depth after it); down one; hit test the up shape; and a
    // record naming the button itself in every state. The button is placed
    // at depth 1 as "btn"; the movie is played to its first frame and the
    // button's node returned.
    SObject* playButtonMovie()
    {
        swftest::DefineButton2 button;
        button.id = kButtonId;
        button.records = {
            record(swftest::kButtonUp | swftest::kButtonHitTest, kUpShape, 1),
            record(swftest::kButtonOver, kOverFront, 5),
            record(swftest::kButtonOver, kOverBack, 2),
            record(swftest::kButtonOver, kOverTie, 2),
            record(swftest::kButtonDown, kDownShape, 1),
            record(swftest::kButtonAllStates, kButtonId, 3),
        };
        return playButton({swftest::defineButton2(button)});
    }

    // A script movie (version 10 unless given) of the five shapes, then the
    // button tags;
    // the button (kButtonId) placed at depth 1 as "btn" and the movie played
    // to its first frame. The button's node.
    SObject* playButton(const std::vector<swftest::SwfTag>& buttonTags, uint8_t version = 10)
    {
        swftest::SwfMovieBuilder b;
        b.version(version);
        for (uint16_t id : {kUpShape, kOverBack, kOverFront, kOverTie, kDownShape}) {
            swftest::DefineShape shape;
            shape.id = id;
            shape.bounds = {0, 200, 0, 200, {}};
            shape.shape = {0x00, 0x00, 0x00};
            b.add(swftest::defineShape(shape));
        }
        for (const swftest::SwfTag& tag : buttonTags)
            b.add(tag);
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = kButtonId;
        place.name = "btn";
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        return playFirstFrame(b, true);
    }

    // The button the player makes for a placed node: the node parked, the
    // class constructed.
    SimpleButtonObject* buttonFor(SObject* node)
    {
        return dynamic_cast<SimpleButtonObject*>(constructParked(kSimpleButtonClassId, node));
    }

    // The display objects of the node's children, in index order.
    std::vector<DisplayObject*> shownChildren(SObject* node)
    {
        node->getChildArray();
        std::vector<DisplayObject*> out;
        ChildArray* children = node->childArray;
        for (uint32_t i = 0; children && i < children->count; ++i)
            out.push_back(DisplayObject::ofNode(children->at(i)));
        return out;
    }
    // A Sprite of a state without records: no children.
    bool isEmptySprite(DisplayObject* object)
    {
        return object && object->isInstanceOfClass(kSpriteClassId) &&
               (!object->node() || shownChildren(object->node()).empty());
    }
    static uint16_t characterOf(DisplayObject* object)
    {
        return object && object->node() && object->node()->character ? object->node()->character->m_id : 0;
    }

    SoundTransformObject* soundTransform(double volume, double leftToRight)
    {
        ClassClosure* cls = toplevel->resolveClassById(kSoundTransformClassId);
        auto* made = static_cast<SoundTransformObject*>(keep(toplevel->constructWithSignature(cls, "")));
        made->set_volume(volume);
        made->set_leftToRight(leftToRight);
        return made;
    }
};

TEST_F(SimpleButtonNatives, PlacedButtonBuildsItsStatesFromTheRecords)
{
    SObject* node = playButtonMovie();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->character->m_id, kButtonId);
    // The timeline's object (a dynamic one) receives the named button.
    ClassClosure* objectClass = toplevel->objectClass;
    Atom objectArgv[] = {objectClass->toAtom()};
    ScriptObject* timelineObject = keep(atomToObject(objectClass->construct(0, objectArgv)));
    node->parent->setScriptObject(timelineObject);
    SimpleButtonObject* button = buttonFor(node);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->node(), node);
    EXPECT_EQ(toplevel->getPublicProperty(timelineObject, "btn"), button->toAtom());
    node->parent->setScriptObject(nullptr);

    struct Row {
        const char* state;
        DisplayObject* object;
        bool isSprite;
        std::vector<uint16_t> characters;  // the object's own, or its children's in index order
    };
    const Row rows[] = {
        {"up", button->get_upState(), false, {kUpShape}},
        // Depth 2 (two records, in record order) below depth 5.
        {"over", button->get_overState(), true, {kOverBack, kOverTie, kOverFront}},
        {"down", button->get_downState(), false, {kDownShape}},
        {"hitTest", button->get_hitTestState(), false, {kUpShape}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        ASSERT_NE(row.object, nullptr);
        EXPECT_EQ(row.object->isInstanceOfClass(kSpriteClassId), row.isSprite);
        std::vector<uint16_t> characters;
        if (row.isSprite) {
            for (DisplayObject* child : shownChildren(row.object->node()))
                characters.push_back(characterOf(child));
        } else {
            EXPECT_NE(dynamic_cast<ShapeObject*>(row.object), nullptr);
            characters.push_back(characterOf(row.object));
        }
        EXPECT_EQ(characters, row.characters);
    }
    // The up and hit-test states are objects of their own.
    EXPECT_NE(button->get_upState(), button->get_hitTestState());
    // The button shows its up object, and nothing of the record that named
    // the button itself.
    EXPECT_EQ(button->currentState(), SimpleButtonObject::kUp);
    EXPECT_EQ(shownChildren(node), std::vector<DisplayObject*>{button->get_upState()});
}

// A state without records shows an empty Sprite of its own, never nothing;
// a button is tab-enabled until its "tabEnabled" says otherwise.
TEST_F(SimpleButtonNatives, StatesWithoutRecordsAreEmptySpritesAndButtonsAreTabEnabled)
{
    swftest::DefineButton2 only;
    only.id = kButtonId;
    only.records = {record(swftest::kButtonUp, kUpShape, 1)};
    SObject* node = playButton({swftest::defineButton2(only)});
    ASSERT_NE(node, nullptr);
    SimpleButtonObject* button = buttonFor(node);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(characterOf(button->get_upState()), kUpShape);
    DisplayObject* empty[] = {button->get_overState(), button->get_downState(), button->get_hitTestState()};
    for (DisplayObject* state : empty)
        EXPECT_TRUE(isEmptySprite(state));
    EXPECT_NE(empty[0], empty[1]) << "a Sprite for each state";
    EXPECT_NE(empty[1], empty[2]);

    EXPECT_TRUE(button->get_tabEnabled());
    ASSERT_FALSE(run([&] { button->set_tabEnabled(false); }).raised);
    EXPECT_FALSE(button->get_tabEnabled());
    ASSERT_FALSE(run([&] { button->set_tabEnabled(true); }).raised);
    EXPECT_TRUE(button->get_tabEnabled());
}

TEST_F(SimpleButtonNatives, ReplacedStatesShowOnlyWhileTheirStateShows)
{
    SObject* node = playButtonMovie();
    ASSERT_NE(node, nullptr);
    SimpleButtonObject* button = buttonFor(node);
    ASSERT_NE(button, nullptr);
    DisplayObject* originalUp = button->get_upState();
    auto* newOver = make<ShapeObject>(kShapeClassId);
    auto* newDown = make<ShapeObject>(kShapeClassId);
    auto* newUp = make<ShapeObject>(kShapeClassId);
    auto* laterOver = make<ShapeObject>(kShapeClassId);

    struct Step {
        const char* what;
        std::function<void()> act;
        DisplayObject* shown;
    };
    const Step steps[] = {
        // Up: replacing over or down changes nothing visible.
        {"over replaced while up", [&] { button->set_overState(newOver); }, originalUp},
        {"down replaced while up", [&] { button->set_downState(newDown); }, originalUp},
        // Replacing up shows the new object at once.
        {"up replaced while up", [&] { button->set_upState(newUp); }, newUp},
        // The pointer comes over the button: the over object shows.
        {"pointer over", [&] { DisplayList::setButtonState(player.get(), node, SimpleButtonObject::kOver, false); },
         newOver},
        {"over replaced while over", [&] { button->set_overState(laterOver); }, laterOver},
        {"down replaced while over", [&] { button->set_downState(newUp); }, laterOver},
        // The fourth state is drawn with the over object.
        {"tracking", [&] { DisplayList::setButtonState(player.get(), node, SimpleButtonObject::kTracking, false); },
         laterOver},
        // _updateButton goes back to up.
        {"update", [&] { button->_updateButton(); }, newUp},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Thrown thrown = run(step.act);
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(shownChildren(node), std::vector<DisplayObject*>{step.shown});
    }
    // hitTestState is stored without showing anything.
    ASSERT_FALSE(run([&] { button->set_hitTestState(newDown); }).raised);
    EXPECT_EQ(button->get_hitTestState(), newDown);
    EXPECT_EQ(player->buttonHitTestState(button), newDown);
    EXPECT_EQ(shownChildren(node), std::vector<DisplayObject*>{newUp});
    // The display layer reads every state object by index through the
    // player; other indices and other objects answer none.
    const struct {
        int32_t index;
        DisplayObject* state;
    } states[] = {{0, button->get_upState()}, {1, button->get_overState()}, {2, button->get_downState()},
                  {3, button->get_hitTestState()}, {4, nullptr}, {-1, nullptr}};
    for (const auto& row : states) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(player->buttonStateObject(button, row.index), row.state);
    }
    EXPECT_NE(player->buttonStateObject(button, 1), nullptr);
    EXPECT_EQ(player->buttonStateObject(newUp, 0), nullptr) << "a shape is no button";
}

TEST_F(SimpleButtonNatives, StateCallbacksReportErrorsInsteadOfRaising)
{
    SObject* node = playButtonMovie();
    ASSERT_NE(node, nullptr);
    SimpleButtonObject* button = buttonFor(node);
    ASSERT_NE(button, nullptr);
    DisplayObject* shown = button->get_upState();
    // An ancestor of the button: the movie's root gets a display object.
    auto* ancestor = make<ContainerObject>(kContainerClassId);
    ancestor->setNode(node->parent);

    struct Row {
        const char* what;
        std::function<void()> act;
        const char* reported;
    };
    const Row rows[] = {
        {"index past the last child", [&] { button->removeStateChild(1, true); }, "Error #2006"},
        {"negative index", [&] { button->removeStateChild(-1, true); }, "Error #2006"},
        {"null child", [&] { button->addStateChild(nullptr); }, "Error #2007"},
        {"the button itself", [&] { button->addStateChild(button); }, "Error #2024"},
        {"an ancestor", [&] { button->addStateChild(ancestor); }, "Error #2150"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        consoleText().clear();
        const Thrown thrown = run(row.act);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_NE(consoleText().find(row.reported), std::string::npos) << consoleText();
        EXPECT_EQ(shownChildren(node), std::vector<DisplayObject*>{shown});
    }
    // The good paths: the child goes, then comes back at index 0.
    ASSERT_FALSE(run([&] { button->removeStateChild(0, false); }).raised);
    EXPECT_TRUE(shownChildren(node).empty());
    ASSERT_FALSE(run([&] { button->addStateChild(shown); }).raised);
    EXPECT_EQ(shownChildren(node), std::vector<DisplayObject*>{shown});
}

TEST_F(SimpleButtonNatives, OneSoundTransformServesEveryButton)
{
    SimpleButtonObject* first = buttonFor(placedNode(nullptr));
    SimpleButtonObject* second = buttonFor(placedNode(nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SoundTransformObject* before = nullptr;
    ASSERT_FALSE(run([&] { before = second->get_soundTransform(); }).raised);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->get_volume(), 1.0);

    ASSERT_FALSE(run([&] { first->set_soundTransform(soundTransform(0.25, 0.5)); }).raised);
    SoundTransformObject* read = nullptr;
    ASSERT_FALSE(run([&] { read = second->get_soundTransform(); }).raised);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, before);
    EXPECT_EQ(read->get_volume(), 0.25);
    EXPECT_EQ(read->get_leftToRight(), 0.5);
    // The rest as the transform carried it (the constructor's full left).
    EXPECT_EQ(read->get_leftToLeft(), 1.0);
    EXPECT_EQ(player->buttonSoundTransform().volume, 25);

    const Thrown refused = run([&] { second->set_soundTransform(nullptr); });
    EXPECT_TRUE(refused.raised);
    EXPECT_EQ(refused.className, "TypeError");
    EXPECT_EQ(refused.id, 2007);
    EXPECT_NE(refused.message.find("sndTransform"), std::string::npos) << refused.message;
    EXPECT_EQ(player->buttonSoundTransform().volume, 25);
}

TEST_F(SimpleButtonNatives, ConstructorAssignsTheStatesItIsGiven)
{
    auto* up = make<ShapeObject>(kShapeClassId);
    auto* over = make<ShapeObject>(kShapeClassId);
    auto* down = make<ShapeObject>(kShapeClassId);
    auto* hit = make<ShapeObject>(kShapeClassId);
    struct Row {
        const char* what;
        std::vector<DisplayObject*> given;
        DisplayObject* expected[4];
    };
    const Row rows[] = {
        {"four states", {up, over, down, hit}, {up, over, down, hit}},
        {"only the second", {nullptr, over}, {nullptr, over, nullptr, nullptr}},
        {"none", {}, {nullptr, nullptr, nullptr, nullptr}},
    };
    ClassClosure* cls = toplevel->resolveClassById(kSimpleButtonClassId);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Atom> argv{cls->toAtom()};
        for (DisplayObject* state : row.given)
            argv.push_back(state ? state->toAtom() : kNullObjectAtom);
        SimpleButtonObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = keep(dynamic_cast<SimpleButtonObject*>(
                atomToObject(cls->construct(static_cast<int32_t>(row.given.size()), argv.data()))));
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        ASSERT_NE(made, nullptr);
        const DisplayObject* read[4] = {made->get_upState(), made->get_overState(), made->get_downState(),
                                        made->get_hitTestState()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read[i], row.expected[i]) << i;
        // The flags a script button reads before any is set.
        EXPECT_TRUE(made->get_enabled());
        EXPECT_TRUE(made->get_useHandCursor());
        EXPECT_FALSE(made->get_trackAsMenu());
    }
}

TEST_F(SimpleButtonNatives, StateObjectsTakeTheRecordsColourTransforms)
{
    // DefineButton2 carries the transform in the record; DefineButton takes
    // the DefineButtonCxform body that follows it.
    swftest::ColorTransform half;
    half.redMult = 128;
    swftest::ButtonRecord withTransform = record(swftest::kButtonUp, kUpShape, 1);
    withTransform.colorTransform = half;
    swftest::DefineButton2 button2;
    button2.id = kButtonId;
    button2.records = {withTransform};
    swftest::DefineButton button1;
    button1.id = kButtonId;
    button1.records = {record(swftest::kButtonUp, kUpShape, 1)};
    struct Row {
        const char* what;
        std::vector<swftest::SwfTag> tags;
    };
    const Row rows[] = {
        {"DefineButton2", {swftest::defineButton2(button2)}},
        {"DefineButton", {swftest::defineButton(button1), swftest::defineButtonCxform(kButtonId, half)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SObject* node = playButton(row.tags);
        ASSERT_NE(node, nullptr);
        SimpleButtonObject* button = buttonFor(node);
        ASSERT_NE(button, nullptr);
        DisplayObject* up = button->get_upState();
        ASSERT_NE(up, nullptr);
        ASSERT_NE(up->node(), nullptr);
        EXPECT_EQ(up->node()->ext().colorTransform.rMul, 128);
        EXPECT_TRUE(isEmptySprite(button->get_overState())) << "a state without records";
        EXPECT_EQ(shownChildren(node), std::vector<DisplayObject*>{up});
    }
}

TEST_F(SimpleButtonNatives, RecordExtrasAreReadOnlyFromVersionEight)
{
    // Before SWF 8 the filter-list and blend-mode bits of a record's flag
    // byte carry nothing after the record; from SWF 8 they announce a filter
    // list and a blend byte. Either way the up state holds both records'
    // shapes in depth order, which only happens when the first record ends
    // where the version says it does.
    constexpr uint8_t kFilterBit = 0x10;
    constexpr uint8_t kBlendBit = 0x20;
    struct Row {
        const char* what;
        uint8_t version;
        uint8_t extraStateBits;               // bits set without their bytes
        std::optional<uint8_t> blendMode;     // written with its byte
        std::optional<std::vector<uint8_t>> filters;
    };
    const Row rows[] = {
        {"v7 blend bit, no byte", 7, kBlendBit, std::nullopt, std::nullopt},
        {"v7 filter bit, no list", 7, kFilterBit, std::nullopt, std::nullopt},
        {"v7 both bits", 7, kFilterBit | kBlendBit, std::nullopt, std::nullopt},
        {"v8 blend byte", 8, 0, uint8_t{3}, std::nullopt},
        {"v8 empty filter list and blend byte", 8, 0, uint8_t{3}, std::vector<uint8_t>{0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        swftest::DefineButton2 button;
        button.id = kButtonId;
        swftest::ButtonRecord first = record(static_cast<uint8_t>(swftest::kButtonUp | row.extraStateBits), kUpShape, 1);
        first.blendMode = row.blendMode;
        first.filters = row.filters;
        button.records = {first, record(swftest::kButtonUp, kDownShape, 2)};
        SObject* node = playButton({swftest::defineButton2(button)}, row.version);
        ASSERT_NE(node, nullptr);
        SimpleButtonObject* made = buttonFor(node);
        ASSERT_NE(made, nullptr);
        auto* up = dynamic_cast<SpriteObject*>(made->get_upState());
        ASSERT_NE(up, nullptr);
        ASSERT_NE(up->node(), nullptr);
        const std::vector<DisplayObject*> children = shownChildren(up->node());
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(characterOf(children[0]), kUpShape);
        EXPECT_EQ(characterOf(children[1]), kDownShape);
        EXPECT_TRUE(isEmptySprite(made->get_overState()));
        EXPECT_TRUE(isEmptySprite(made->get_downState()));
    }
}

}  // namespace simple_button_natives_test
}  // namespace tolvane
