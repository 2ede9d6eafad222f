// The four classic booleans of interactive objects (tabEnabled,
// useHandCursor, enabled, trackAsMenu) on script content: they live in the
// classic object of the node's timeline, which a script movie makes on the
// first write. A value set from script must read back, on a placed movie
// clip and on a placed button, each value against its class's default.
#include "api.ids.h"
#include "tests/api/display/PlayedMovieFixture.h"

#include "api/display/MovieClipObject.h"
#include "api/display/SimpleButtonObject.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <functional>
#include <string>

namespace tolvane {
namespace classic_booleans_test {

constexpr uint16_t kPlacedId = 1;
constexpr uint16_t kShapeId = 2;

struct BooleanCase {
    const char* name;
    bool defaultValue;
    std::function<bool(InteractiveObject*)> get;
    std::function<void(InteractiveObject*, bool)> set;
};

class ClassicBooleans : public PlayedMovieFixture {
protected:
    // On a new object of the class over a node the play gives: the default
    // reads first, then each value set reads back.
    void checkReadsBack(const BooleanCase& c, const std::function<SObject*()>& play, int32_t classId)
    {
        SCOPED_TRACE(c.name);
        SObject* node = play();
        ASSERT_NE(node, nullptr);
        auto* object = dynamic_cast<InteractiveObject*>(constructParked(classId, node));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(c.get(object), c.defaultValue);
        for (bool value : {!c.defaultValue, c.defaultValue, !c.defaultValue}) {
            const Thrown thrown = run([&] { c.set(object, value); });
            ASSERT_FALSE(thrown.raised) << thrown.message;
            EXPECT_EQ(c.get(object), value);
        }
    }

    // A script movie (version 10) whose frame 1 places the character made
    // by the tags at depth 1; the placed node.
    SObject* playPlaced(const std::vector<swftest::SwfTag>& tags)
    {
        swftest::SwfMovieBuilder b;
        b.version(10);
        for (const swftest::SwfTag& tag : tags)
            b.add(tag);
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = kPlacedId;
        place.name = "placed";
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        // The movie's classic object carries no context: the classic
        // objects of its timelines get none from it.
        return playFirstFrame(b, true);
    }
    SObject* playSprite()
    {
        swftest::DefineSprite sprite;
        sprite.id = kPlacedId;
        sprite.tags.push_back(swftest::showFrame());
        return playPlaced({swftest::defineSprite(sprite)});
    }
    SObject* playButton()
    {
        swftest::DefineShape shape;
        shape.id = kShapeId;
        shape.bounds = {0, 200, 0, 200, {}};
        shape.shape = {0x00, 0x00, 0x00};
        swftest::DefineButton2 button;
        button.id = kPlacedId;
        swftest::ButtonRecord r;
        r.states = swftest::kButtonUp | swftest::kButtonHitTest;
        r.characterId = kShapeId;
        r.depth = 1;
        button.records = {r};
        return playPlaced({swftest::defineShape(shape), swftest::defineButton2(button)});
    }
};

TEST_F(ClassicBooleans, ValuesSetFromScriptReadBackOnAPlacedClip)
{
    auto clip = [](InteractiveObject* o) { return static_cast<MovieClipObject*>(o); };
    const BooleanCase cases[] = {
        {"tabEnabled", false, [&](InteractiveObject* o) { return o->get_tabEnabled(); },
         [&](InteractiveObject* o, bool v) { o->set_tabEnabled(v); }},
        {"useHandCursor", true, [&](InteractiveObject* o) { return clip(o)->get_useHandCursor(); },
         [&](InteractiveObject* o, bool v) { clip(o)->set_useHandCursor(v); }},
        {"enabled", true, [&](InteractiveObject* o) { return clip(o)->get_enabled(); },
         [&](InteractiveObject* o, bool v) { clip(o)->set_enabled(v); }},
        {"trackAsMenu", false, [&](InteractiveObject* o) { return clip(o)->get_trackAsMenu(); },
         [&](InteractiveObject* o, bool v) { clip(o)->set_trackAsMenu(v); }},
    };
    for (const BooleanCase& c : cases)
        checkReadsBack(c, [&] { return playSprite(); }, DisplayObject::kMovieClipClassId);
}

TEST_F(ClassicBooleans, ValuesSetFromScriptReadBackOnAPlacedButton)
{
    auto button = [](InteractiveObject* o) { return static_cast<SimpleButtonObject*>(o); };
    const BooleanCase cases[] = {
        {"tabEnabled", true, [&](InteractiveObject* o) { return o->get_tabEnabled(); },
         [&](InteractiveObject* o, bool v) { o->set_tabEnabled(v); }},
        {"useHandCursor", true, [&](InteractiveObject* o) { return button(o)->get_useHandCursor(); },
         [&](InteractiveObject* o, bool v) { button(o)->set_useHandCursor(v); }},
        {"enabled", true, [&](InteractiveObject* o) { return button(o)->get_enabled(); },
         [&](InteractiveObject* o, bool v) { button(o)->set_enabled(v); }},
        {"trackAsMenu", false, [&](InteractiveObject* o) { return button(o)->get_trackAsMenu(); },
         [&](InteractiveObject* o, bool v) { button(o)->set_trackAsMenu(v); }},
    };
    for (const BooleanCase& c : cases)
        checkReadsBack(c, [&] { return playButton(); }, DisplayObject::kSimpleButtonClassId);
}

}  // namespace classic_booleans_test
}  // namespace tolvane
