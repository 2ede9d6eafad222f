// Bitmap natives: construction with and without a BitmapData, the node's
// bitmap record and its bounds, the link's pixel snapping and smoothing, a
// BitmapData's changes reaching the node, and the symbol-bound refusal.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/swf/SCharacter.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "vm/values/errors/ErrorObject.h"
#include "tests/api/display/DisplayFixture.h"

#include <gtest/gtest.h>

namespace bitmap_natives_test {

using namespace tolvane;

// Builds Bitmap and BitmapData objects through their script classes and checks each step at three
// places: the script getters, the display node with its character, and the BitmapUserLink that
// joins node and pixels. Script-side calls go through run, which hands back what was raised as a
// Thrown, so a test can compare the error's id and class. Objects made by the helpers pass through
// keep before a test uses them. Tests that look for a mark on a node clear that flag first, so
// what they read afterwards comes from the call under test.
class BitmapNativesTest : public DisplayFixture {
protected:
    static constexpr int32_t kBitmapClassId = PlayerToplevel::kBitmapClassId;

    ClassClosure* bitmapClass() { return toplevel->resolveClassById(kBitmapClassId); }

    BitmapDataObject* bitmapData(int32_t w, int32_t h)
    {
        // The "ii" signature passes just the two sizes, so the remaining constructor parameters
        // are left to their defaults.
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        BitmapDataObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<BitmapDataObject*>(toplevel->constructWithSignature(cls, "ii", w, h));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(made);
    }

    // new Bitmap(...) through the class object (the compiled constructor
    // and the native ctor); argc 0 takes the declared defaults.
    BitmapObject* newBitmap(int argc, BitmapDataObject* data = nullptr, const char* snapping = "auto",
                            bool smoothing = false, Thrown* thrown = nullptr)
    {
        ClassClosure* cls = bitmapClass();
        // Slot 0 holds the class itself and is not counted in argc. All four slots are filled
        // every time, but argc decides how many arguments count: with argc 1 the data is passed,
        // while the snapping and smoothing slots are ignored.
        Atom argv[4] = {cls->toAtom(), data ? data->toAtom() : kNullObjectAtom,
                        snapping ? name(snapping)->toAtom() : kNullObjectAtom,
                        smoothing ? kTrueAtom : kFalseAtom};
        BitmapObject* made = nullptr;
        const Thrown raised = run([&] { made = static_cast<BitmapObject*>(atomToObject(cls->construct(argc, argv))); });
        // A caller that passes thrown takes over checking the error; without it, any error fails
        // the test here. When construction raises, made stays null and null is returned.
        if (thrown)
            *thrown = raised;
        else
            EXPECT_FALSE(raised.raised) << raised.message;
        return made ? keep(made) : nullptr;
    }

    static SRECT boundsOf(BitmapObject* bitmap)
    {
        SObject* node = bitmap->node();
        // The -1 rectangle stands for a missing node or character. It cannot be confused with a
        // Bitmap that shows nothing, whose bounds are all 0.
        return node && node->character ? node->character->m_bounds : SRECT{-1, -1, -1, -1};
    }
};

TEST_F(BitmapNativesTest, ConstructionShowsTheBitmapOnANodeOfItsOwn)
{
    struct Case {
        const char* what;
        int argc;
        int32_t width, height;  // of the BitmapData passed; 0: none
        const char* snapping;
        bool smoothing;
        const char* expectedSnapping;
    };
    const Case cases[] = {
        {"no arguments", 0, 0, 0, "auto", false, "auto"},
        {"explicit null", 3, 0, 0, "always", false, "always"},
        {"bitmap, never, smoothing", 3, 3, 2, "never", true, "never"},
        {"bitmap with defaults", 1, 7, 5, "auto", false, "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A width of 0 selects a null data pointer, which newBitmap turns into the null atom; with
        // argc 0 even that is not passed.
        BitmapDataObject* data = c.width ? bitmapData(c.width, c.height) : nullptr;
        BitmapObject* bitmap = newBitmap(c.argc, data, c.snapping, c.smoothing);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->get_bitmapData(), data);
        SObject* node = bitmap->node();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(DisplayObject::ofNode(node), bitmap);
        ASSERT_NE(node->character, nullptr);
        EXPECT_EQ(node->character->m_type, SCharacter::kBitmapObject);
        EXPECT_EQ(node->character->m_id, SCharacter::kIdScriptBitmap);
        const SRECT bounds = boundsOf(bitmap);
        EXPECT_EQ(bounds.xmin, 0);
        EXPECT_EQ(bounds.ymin, 0);
        // Bounds are in twips, 20 to a pixel: the 7 by 5 case gives 140 by 100, and a Bitmap
        // without data gives 0 by 0.
        EXPECT_EQ(bounds.xmax, c.width * 20);
        EXPECT_EQ(bounds.ymax, c.height * 20);
        BitmapUserLink* link = bitmap->link();
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->user(), node);
        // The link has a bitmap even when no BitmapData is shown. In that case its width is 0, and
        // there is no data object to compare it with.
        ASSERT_NE(link->bitmap(), nullptr);
        if (data) {
            EXPECT_EQ(link->bitmap(), data->bitmap());
        }
        EXPECT_EQ(link->bitmap()->m_width, c.width);
        EXPECT_EQ(text(bitmap->get_pixelSnapping()), c.expectedSnapping);
        EXPECT_EQ(bitmap->get_smoothing(), c.smoothing);
    }
}

TEST_F(BitmapNativesTest, PixelSnappingAndSmoothingGoThroughTheLink)
{
    struct Case {
        const char* start;   // pixelSnapping given to the constructor
        const char* value;   // then set (null: null)
        int32_t raisedId;    // 0: none
        const char* raisedClass;
        const char* after;
        uint8_t linkMode;
    };
    // The first four rows are accepted and move both the text and the link's mode. The last three
    // raise and must leave the starting mode in place; "NEVER" among them shows that the match is
    // case-sensitive.
    const Case cases[] = {
        {"auto", "never", 0, "", "never", BitmapUserLink::kSnapNever},
        {"never", "always", 0, "", "always", BitmapUserLink::kSnapAlways},
        {"always", "auto", 0, "", "auto", BitmapUserLink::kSnapAuto},
        {"auto", "auto", 0, "", "auto", BitmapUserLink::kSnapAuto},
        {"auto", "sometimes", 2008, "ArgumentError", "auto", BitmapUserLink::kSnapAuto},
        {"never", "NEVER", 2008, "ArgumentError", "never", BitmapUserLink::kSnapNever},
        {"always", nullptr, 2007, "TypeError", "always", BitmapUserLink::kSnapAlways},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + (c.value ? c.value : "null"));
        BitmapObject* bitmap = newBitmap(3, bitmapData(2, 2), c.start, false);
        ASSERT_NE(bitmap, nullptr);
        // A fresh string, so the comparison is by text and not by identity.
        String* value = c.value ? fresh(c.value) : nullptr;
        const Thrown thrown = run([&] { bitmap->set_pixelSnapping(value); });
        EXPECT_EQ(thrown.raised, c.raisedId != 0);
        EXPECT_EQ(thrown.id, c.raisedId);
        EXPECT_EQ(thrown.className, c.raisedClass);
        if (c.raisedId) {
            EXPECT_NE(thrown.message.find("pixelSnapping"), std::string::npos) << thrown.message;
        }
        EXPECT_EQ(text(bitmap->get_pixelSnapping()), c.after);
        EXPECT_EQ(bitmap->link()->pixelSnapping, c.linkMode);
    }

    // Smoothing: a change marks the node changed, a same value does not.
    BitmapObject* bitmap = newBitmap(0);
    SObject* node = bitmap->node();
    // Smoothing starts false, so this order gives change, no change, change, no change: Changed is
    // expected after the first and third calls only.
    for (bool value : {true, true, false, false}) {
        // Read before the set, because the expected mark depends on whether the value differs from
        // the previous one.
        const bool before = bitmap->get_smoothing();
        node->flags &= ~SObject::Changed;
        run([&] { bitmap->set_smoothing(value); });
        EXPECT_EQ(bitmap->get_smoothing(), value);
        EXPECT_EQ(bitmap->link()->smoothing, value);
        EXPECT_EQ((node->flags & SObject::Changed) != 0, before != value);
    }
}

TEST_F(BitmapNativesTest, ShowingAnotherBitmapDataResetsTheLinkAndBounds)
{
    BitmapDataObject* first = bitmapData(4, 3);
    BitmapDataObject* second = bitmapData(9, 6);
    BitmapObject* bitmap = newBitmap(3, first, "never", true);
    ASSERT_NE(bitmap, nullptr);
    SObject* node = bitmap->node();

    struct Step {
        BitmapDataObject* show;
        int32_t width, height;
    };
    // The Bitmap starts on first, so each step really switches: data to other data, data to null,
    // null to data, and data to null again.
    const Step steps[] = {{second, 9, 6}, {nullptr, 0, 0}, {first, 4, 3}, {nullptr, 0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.width);
        // Both properties are moved off their defaults before each switch; otherwise the reset to
        // "auto" and false could not be seen after the first step.
        run([&] { bitmap->set_pixelSnapping(name("always")); });
        run([&] { bitmap->set_smoothing(true); });
        run([&] { bitmap->set_bitmapData(step.show); });
        EXPECT_EQ(bitmap->node(), node) << "the node stays";
        EXPECT_EQ(bitmap->get_bitmapData(), step.show);
        const SRECT bounds = boundsOf(bitmap);
        EXPECT_EQ(bounds.xmax, step.width * 20);
        EXPECT_EQ(bounds.ymax, step.height * 20);
        EXPECT_EQ(bitmap->link()->bitmap()->m_width, step.width);
        EXPECT_EQ(text(bitmap->get_pixelSnapping()), "auto") << "a new link has the defaults";
        EXPECT_FALSE(bitmap->get_smoothing());
    }
}

TEST_F(BitmapNativesTest, PixelChangesOfTheShownBitmapDataMarkTheNode)
{
    BitmapDataObject* shown = bitmapData(4, 4);
    // The same size as shown, so only the object's identity separates the two.
    BitmapDataObject* other = bitmapData(4, 4);
    BitmapObject* bitmap = newBitmap(1, shown);
    BitmapObject* secondViewer = newBitmap(1, shown);
    struct Case {
        BitmapDataObject* changed;
        bool firstMarked, secondMarked;
    };
    // One change must mark both viewers of the same data, and a change to data that nobody shows
    // must mark neither.
    const Case cases[] = {{shown, true, true}, {other, false, false}};
    for (const Case& c : cases) {
        bitmap->node()->flags &= ~SObject::BitmapChanged;
        secondViewer->node()->flags &= ~SObject::BitmapChanged;
        run([&] { c.changed->setPixel32(1, 1, 0xFF00FF00); });
        EXPECT_EQ((bitmap->node()->flags & SObject::BitmapChanged) != 0, c.firstMarked);
        EXPECT_EQ((secondViewer->node()->flags & SObject::BitmapChanged) != 0, c.secondMarked);
    }
    // Once another BitmapData is shown the old one's changes no longer reach it.
    run([&] { bitmap->set_bitmapData(other); });
    // Cleared after the switch, so a mark left by the switch itself is not taken for one from the
    // old data.
    bitmap->node()->flags &= ~SObject::BitmapChanged;
    run([&] { shown->setPixel32(2, 2, 0xFF0000FF); });
    EXPECT_EQ(bitmap->node()->flags & SObject::BitmapChanged, 0u);
    // The second viewer still shows the old data; its mark proves that the change was announced at
    // all, which gives the check on the first viewer its meaning.
    EXPECT_NE(secondViewer->node()->flags & SObject::BitmapChanged, 0u);
}

TEST_F(BitmapNativesTest, ABoundSymbolMustBeABitmap)
{
    // The collector is given this stack struct as a root, which keeps the new ScriptPlayer
    // reachable for the whole test. It is declared before the root, so the root is destroyed
    // first.
    struct Held {
        ScriptPlayer* movie;
    } held{new (gc) ScriptPlayer(player.get())};
    Krgc::GCRoot root(gc, &held, sizeof held);
    ScriptPlayer* movie = held.movie;
    movie->m_classTable = player->createClassTable(toplevel);
    auto* table = static_cast<SymbolClassTable*>(movie->m_classTable);
    ASSERT_TRUE(toplevel->addScriptPlayer(movie));
    SCharacter sound(movie, 5, SCharacter::kSound, 0);
    // The binding is what makes construction fail: the same call with no arguments succeeds in the
    // first test, where no symbol is bound to the class.
    table->bindClassAndCharacter(&sound, bitmapClass());

    Thrown thrown;
    BitmapObject* made = newBitmap(0, nullptr, "auto", false, &thrown);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "TypeError");
    EXPECT_EQ(thrown.id, BitmapObject::kNotABitmapSymbol);
    // The character lives on the stack, so its binding is removed before it goes out of scope.
    table->unbindCharacter(&sound);
    toplevel->removeScriptPlayer(movie);
}

}  // namespace bitmap_natives_test
