// Classic display properties of a built movie played by a real core player:
// the reads by name through the member lookup (position, size from the
// node's bounds, scale, rotation, pointer position, frames, focus
// rectangle, URL), what buttons and text fields answer, the 16.16 scale
// and rotation writes of a classic context, frame labels as frame
// references, and the deferred calls the frame step makes.
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/DoLaterNode.h"
#include "player/security/SecurityContext.h"
#include "player/display/actions/ActionContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace classic_properties_test {

constexpr double kPi = 3.141592653589793;

// The shape: a filled rectangle of 100 x 50 pixels at the origin.
constexpr int32_t kShapeWidth = 100;
constexpr int32_t kShapeHeight = 50;
// The ids link the tags: the sprite and the button show the shape by its id, and the place tags
// name the sprite, button and field by theirs. They have to differ within the movie.
constexpr uint16_t kShapeId = 1;
constexpr uint16_t kSpriteId = 2;
constexpr uint16_t kButtonId = 3;
constexpr uint16_t kFieldId = 4;

// Where the instances stand (twips) and how they are turned.
constexpr double kClipScale = 2;
// Twenty twips make a pixel, so the clip stands at (10, -2) pixels and its _x and _y read just
// that.
constexpr int32_t kClipX = 200;
constexpr int32_t kClipY = -40;
constexpr double kTurnDegrees = 30;
constexpr int32_t kTurnedX = 2000;
constexpr int32_t kTurnedY = 2000;
// The skewed clip's y column leans by half a unit.
constexpr double kSkew = 0.5;
// The text field's box starts at (2, 3) pixels inside the field.
constexpr int32_t kFieldBoxX = 40;
constexpr int32_t kFieldBoxY = 60;
constexpr int32_t kFieldX = 2000;
constexpr int32_t kFieldY = 1000;

// Counts from 1. The tests find an instance by its depth, so the placed instances need different
// ones.
enum Depth : uint16_t { kClipDepth = 1, kTurnedDepth, kSkewedDepth, kButtonDepth, kFieldDepth };

int32_t fixed(double v)
{
    return static_cast<int32_t>(std::lround(v * 65536));
}

swftest::SwfTag place(Depth depth, uint16_t id, const char* name, const swftest::Matrix& matrix)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    p.matrix = matrix;
    return swftest::placeObject2(p);
}

// Three frames labelled "start" (first) and "end" (third); the first places
// a scaled clip, a turned clip, a skewed clip, a button and a text field.
std::vector<uint8_t> propertiesMovie(uint8_t version)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    const swftest::FillStyle green = swftest::FillStyle::solid({10, 200, 10, 255});
    b.add(swftest::rectangleShape(kShapeId, kShapeWidth, kShapeHeight, green));
    // Holds the shape as its one child and has a single frame. The focus test uses that child as
    // the node inside a clip, and the frame reads of the clips expect 1.
    swftest::DefineSprite sprite;
    sprite.id = kSpriteId;
    swftest::PlaceObject2 inner;
    inner.depth = 1;
    inner.characterId = kShapeId;
    sprite.tags = {swftest::placeObject2(inner), swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
    swftest::DefineButton2 button;
    button.id = kButtonId;
    button.records = {swftest::ButtonRecord{}};
    button.records[0].characterId = kShapeId;
    button.conditions.clear();
    b.add(swftest::defineButton2(button));
    swftest::DefineEditText field;
    field.id = kFieldId;
    // Left, right, top, bottom: a box of 100 x 20 pixels whose corner is off the field's own
    // origin, so placing by the box and placing by the node give different results.
    field.bounds = {kFieldBoxX, kFieldBoxX + 2000, kFieldBoxY, kFieldBoxY + 400, {}};
    field.variableName = "";
    b.add(swftest::defineEditText(field));

    swftest::Matrix scaled = swftest::Matrix::translation(kClipX, kClipY);
    scaled.scaleX = scaled.scaleY = fixed(kClipScale);
    swftest::Matrix turned = swftest::Matrix::translation(kTurnedX, kTurnedY);
    const double r = kTurnDegrees * kPi / 180;
    turned.scaleX = turned.scaleY = fixed(std::cos(r));
    // Together with the cosines this is a turn by 30 degrees: the first column is (0.866, 0.5),
    // the second (-0.5, 0.866), so the corner (100, 0) goes to (86.6, 50).
    turned.rotateSkew0 = fixed(std::sin(r));
    turned.rotateSkew1 = fixed(-std::sin(r));
    swftest::Matrix skewed;
    // Adds half of y to x, so the corner (100, 50) lands on (125, 50) while the height stays 50.
    skewed.rotateSkew1 = fixed(kSkew);
    // The instances are placed ahead of the first ShowFrame, so they stand on the stage in frame
    // 1, where the tests look for them.
    b.add(place(kClipDepth, kSpriteId, "clip", scaled));
    b.add(place(kTurnedDepth, kSpriteId, "turned", turned));
    b.add(place(kSkewedDepth, kSpriteId, "skewed", skewed));
    b.add(place(kButtonDepth, kButtonId, "btn", swftest::Matrix{}));
    b.add(place(kFieldDepth, kFieldId, "field", swftest::Matrix::translation(kFieldX, kFieldY)));
    // A label names the frame closed by the next ShowFrame: "start" is frame 0 and "end" is frame
    // 2, counted from 0. The frame between them has no label and is reached by number.
    b.add(swftest::frameLabel("start")).add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::frameLabel("end")).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// What the test natives saw.
int nativeCalls = 0;
// A plain function without captures, so it counts in a variable of the namespace; SetUp sets that
// back to 0 for each test.
void countingNative(NativeCallInfo* call)
{
    ++nativeCalls;
    call->result = ScriptAtom::integer(call->argc);
}

// A test calls load for the version it needs, reaches the placed instances by depth through
// timelineAt and objectAt, and reads or writes their properties. Reads run as the movie's own
// domain unless a test makes another context active. At its end a test calls TearDownTimelines,
// while the nodes still exist.
class ClassicPropertiesTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        own = player->securityContextTable().contextForUrl("http://one.test/movie.swf", 8);
        player->setActiveSecurityContext(own);
        nativeCalls = 0;
    }
    void TearDown() override
    {
        // Pops the contexts a test has left on the player. A test that pops one itself has to
        // lower the count too, or this loop would pop one too many.
        while (pushed-- > 0)
            player->popActionContext();
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }
    void load(uint8_t version)
    {
        // Kept in a member, so the movie's bytes outlive this function.
        file = propertiesMovie(version);
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        ASSERT_NE(movie->rootNode(), nullptr);
        ASSERT_EQ(movie->m_frameCount, 3);
        // Stage twips to device pixels.
        DisplayList* list = player->mainDisplayList();
        // One device pixel is 20 twips, so the clip's 200 twips become 10 pixels. The pointer test
        // relies on this scale and on the float form it brings.
        matrixSetScaleFloat(1.0f / 20, 1.0f / 20, &list->stageMatrix);
        // The field is the last instance placed in the first frame, so finding it shows that the
        // frame's place tags have been carried out.
        ASSERT_NE(at(kFieldDepth), nullptr);
    }
    // Looks among the direct children of the movie's root and answers null for a depth with no
    // instance. The movie has to be loaded first.
    SObject* at(Depth depth)
    {
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth == depth)
                return n;
        }
        return nullptr;
    }
    // The timeline of a sprite; buttons and text fields get one of their own
    // over their node, as their script objects have.
    ScriptThread* timelineAt(Depth depth)
    {
        SObject* node = at(depth);
        if (!node)
            return nullptr;
        // A clip already has its thread, which is used as it is and not added to made.
        if (ScriptThread* t = node->thread.value())
            return t;
        // Tied to the node and the movie by hand, and remembered in made so that TearDownTimelines
        // can untie it again.
        auto* t = new (gc) ScriptThread(player.get());
        t->setRootNode(node);
        t->m_movie = movie;
        made.push_back(t);
        return t;
    }
    ScriptObject* objectAt(Depth depth)
    {
        ScriptObject* object = player->ensureTimelineScriptObject(timelineAt(depth));
        // Gives the object the same context as the active one, so that the reads count as made
        // within one domain.
        object->setSecurityContext(own);
        return object;
    }
    ScriptAtom read(Depth depth, const char* name)
    {
        // Starts as undefined, so a lookup that finds nothing and writes nothing still reads as
        // undefined.
        ScriptAtom out = ScriptAtom::undefined();
        player->getMemberByCString(objectAt(depth), name, &out);
        return out;
    }
    double number(Depth depth, const char* name) { return read(depth, name).numberValue(); }
    std::string text(ScriptAtom atom)
    {
        char* t = atom.toNewCString();
        std::string s = t ? t : "";
        // toNewCString allocates the text, so it is given back with the matching free once the
        // string has its copy. A null text reads as empty.
        Krgc::systemFree(t);
        return s;
    }
    // The value as the test tables write it: "undefined", "null", "true",
    // "false", a number or the text.
    std::string describe(ScriptAtom atom)
    {
        // Keeps kinds apart that look alike as values: a set flag reads "1" as a number and "true"
        // as a boolean, which is the very difference the focus rectangle test checks.
        switch (atom.typeCode()) {
        case ScriptAtom::kTypeUndefined:
            return "undefined";
        case ScriptAtom::kTypeNull:
            return "null";
        case ScriptAtom::kTypeBoolean:
            return atom.boolValue() ? "true" : "false";
        case ScriptAtom::kTypeInteger:
        case ScriptAtom::kTypeNumber: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", atom.numberValue());
            return buffer;
        }
        default:
            return atom.isStringType() ? text(atom) : "object";
        }
    }
    // A classic action context of the version is current until the test
    // ends.
    void runClassicContext(int version)
    {
        // The version that classic rules go by comes from this context, so a test can ask for
        // version 5 behaviour on a movie loaded as version 8.
        auto* context = new (gc) ActionContext(player.get());
        context->version = static_cast<uint8_t>(version);
        player->pushActionContext(context);
        ++pushed;
    }
    // The scale and rotation writes of a classic context on the movie of
    // that version (16.16 matrices before 8, float matrices from 8).
    void checkClassicWrites(uint8_t version);
    // Frame references by number and label on the movie of that version.
    void checkFrameLabels(uint8_t version);
    // Unties the threads made by timelineAt from their nodes, so none of them still points at a
    // node when the movie is torn down. Threads that the clips brought along are left alone.
    void TearDownTimelines()
    {
        for (ScriptThread* t : made)
            t->setRootNode(nullptr);
    }

    SecurityContext* own = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    std::vector<ScriptThread*> made;
    // How many contexts are still on the player for TearDown to pop.
    int pushed = 0;
};

TEST_F(ClassicPropertiesTest, ClipsReadPositionSizeScaleAndRotationFromTheirNodes)
{
    load(8);
    const double r = kTurnDegrees * kPi / 180;
    // The turned rectangle's box is the extent of its turned corners.
    const double turnedWidth = kShapeWidth * std::cos(r) + kShapeHeight * std::sin(r);
    // With 30 degrees the width is 100 * 0.866 + 50 * 0.5 = 111.6 pixels and the height 100 * 0.5
    // + 50 * 0.866 = 93.3.
    const double turnedHeight = kShapeWidth * std::sin(r) + kShapeHeight * std::cos(r);
    // A tolerance of 0 marks values that have to come out exactly, such as 200 / 20 = 10. Turned
    // and skewed boxes and the scales get some room for rounded coefficients.
    struct Case {
        Depth depth;
        const char* name;
        double expected;
        double tolerance;
    } cases[] = {
        {kClipDepth, "_x", kClipX / 20.0, 0},
        {kClipDepth, "_y", kClipY / 20.0, 0},
        {kClipDepth, "_width", kShapeWidth * kClipScale, 0},
        {kClipDepth, "_height", kShapeHeight * kClipScale, 0},
        {kClipDepth, "_xscale", kClipScale * 100, 0.01},
        {kClipDepth, "_yscale", kClipScale * 100, 0.01},
        {kClipDepth, "_rotation", 0, 0},
        {kClipDepth, "_alpha", 100, 0},
        {kClipDepth, "_currentframe", 1, 0},
        {kClipDepth, "_totalframes", 1, 0},
        {kClipDepth, "_framesloaded", 1, 0},
        {kTurnedDepth, "_x", kTurnedX / 20.0, 0},
        {kTurnedDepth, "_rotation", kTurnDegrees, 0.01},
        {kTurnedDepth, "_xscale", 100, 0.01},
        {kTurnedDepth, "_width", turnedWidth, 0.1},
        {kTurnedDepth, "_height", turnedHeight, 0.1},
        // The skewed box: its right edge runs from (100, 0) to (125, 50).
        {kSkewedDepth, "_width", kShapeWidth + kShapeHeight * kSkew, 0.05},
        {kSkewedDepth, "_height", kShapeHeight, 0.05},
    };
    for (const Case& c : cases) {
        const ScriptAtom value = read(c.depth, c.name);
        // Fatal, so that an undefined answer is reported as such and not compared as a number.
        ASSERT_TRUE(value.isNumberType()) << c.depth << " " << c.name;
        EXPECT_NEAR(value.numberValue(), c.expected, c.tolerance) << c.depth << " " << c.name;
    }
    EXPECT_EQ(text(read(kClipDepth, "_target")), "/clip");
    EXPECT_EQ(text(read(kClipDepth, "_name")), "clip");
    EXPECT_EQ(text(read(kClipDepth, "_droptarget")), "");
    EXPECT_TRUE(read(kClipDepth, "_visible").boolValue());
    // A resized clip reads the size it was given.
    player->setTimelineProperty(timelineAt(kClipDepth), 8, 50);
    // Property 8 is the width. The clip goes from 200 to 50 pixels wide while its height stays at
    // 50 * 2 = 100.
    EXPECT_NEAR(number(kClipDepth, "_width"), 50, 0.05);
    EXPECT_NEAR(number(kClipDepth, "_height"), kShapeHeight * kClipScale, 0.05);
    // A negative width is ignored: the clip keeps its 50 pixels.
    player->setTimelineProperty(timelineAt(kClipDepth), 8, -1);
    EXPECT_NEAR(number(kClipDepth, "_width"), 50, 0.05);
    TearDownTimelines();
}

TEST_F(ClassicPropertiesTest, ThePointerIsReadInTheClipsCoordinates)
{
    load(8);
    // The view's device matrix scales stage twips into device pixels.
    const MATRIX device = player->mainDisplayList()->getDeviceMatrix();
    // The lines below read the float fields, which count just in this form.
    ASSERT_TRUE(matrixIsFloat(&device));
    // With no turn or skew, going from device to stage is one division per axis, as the loop does
    // it.
    ASSERT_EQ(device._fp.b, 0.0f);
    ASSERT_EQ(device._fp.c, 0.0f);
    const double r = kTurnDegrees * kPi / 180;
    struct Case {
        int32_t deviceX, deviceY;
    } cases[] = {{0, 0}, {10, -2}, {60, 30}, {-7, 101}};
    for (const Case& c : cases) {
        player->setPointerPosition(SPOINT{c.deviceX, c.deviceY});
        // With a and d at 1/20, the pointer at (10, -2) is (200, -40) in stage twips. That is the
        // clip's own origin, so the second case reads 0 for both coordinates.
        const double stageX = c.deviceX / static_cast<double>(device._fp.a);
        const double stageY = c.deviceY / static_cast<double>(device._fp.d);
        // The clip is moved, then doubled; the turned clip moved, then turned.
        EXPECT_NEAR(number(kClipDepth, "_xmouse"), (stageX - kClipX) / kClipScale / 20, 0.05) << c.deviceX;
        EXPECT_NEAR(number(kClipDepth, "_ymouse"), (stageY - kClipY) / kClipScale / 20, 0.05) << c.deviceY;
        const double dx = stageX - kTurnedX;
        const double dy = stageY - kTurnedY;
        // Undoes the placing in reverse order: first the move, then the turn, by -30 degrees. For
        // the pointer at (0, 0), dx and dy are -2000, which gives -136.6 and -36.6 pixels.
        EXPECT_NEAR(number(kTurnedDepth, "_xmouse"), (dx * std::cos(r) + dy * std::sin(r)) / 20, 0.1) << c.deviceX;
        EXPECT_NEAR(number(kTurnedDepth, "_ymouse"), (-dx * std::sin(r) + dy * std::cos(r)) / 20, 0.1) << c.deviceY;
    }
    TearDownTimelines();
}

TEST_F(ClassicPropertiesTest, ButtonsAndTextFieldsHaveNoFrames)
{
    load(8);
    // timelineAt gives the button and the field a thread too, so having one is not enough: the
    // answer has to depend on the kind of node. The clip is asked the same names to show that they
    // are known.
    for (const char* name : {"_currentframe", "_totalframes", "_framesloaded", "_droptarget"}) {
        EXPECT_TRUE(read(kButtonDepth, name).isUndefined()) << name;
        EXPECT_TRUE(read(kFieldDepth, name).isUndefined()) << name;
        EXPECT_FALSE(read(kClipDepth, name).isUndefined()) << name;
    }
    EXPECT_DOUBLE_EQ(number(kButtonDepth, "_width"), kShapeWidth);
    // A text field is placed by the corner of its text box: the node's
    // translation is the value less the box's origin (the field's engine
    // gives the box), and the value reads back unchanged.
    struct Case {
        int index;
        double value;
    } cases[] = {{0, 10}, {1, 7.5}, {0, -3}};
    // Writing _x = 10 gives 10 * 20 - 40 = 160 twips of translation, and _y = 7.5 gives 150 - 60 =
    // 90. Reading adds the box's origin again, so the written value comes back.
    for (const Case& c : cases) {
        player->setTimelineProperty(timelineAt(kFieldDepth), c.index, c.value);
        SObject* field = at(kFieldDepth);
        EXPECT_EQ(c.index == 0 ? field->matrix.tx : field->matrix.ty,
                  static_cast<int32_t>(c.value * 20) - (c.index == 0 ? kFieldBoxX : kFieldBoxY))
            << c.value;
        EXPECT_DOUBLE_EQ(number(kFieldDepth, c.index == 0 ? "_x" : "_y"), c.value);
    }
    TearDownTimelines();
}

TEST_F(ClassicPropertiesTest, FramesLoadedOfTheMainTimelineCountsWhatArrived)
{
    load(8);
    ScriptObject* main = player->ensureTimelineScriptObject(movie);
    main->setSecurityContext(own);
    struct Case {
        int32_t loaded;
        double expected;
    } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {16000, 3}};
    // The count is overwritten by hand below and put back before the movie is torn down.
    const int32_t saved = movie->m_framesLoaded;
    // The answer is held between 0 and the movie's frame count: -1 reads 0 and 16000 reads 3.
    for (const Case& c : cases) {
        movie->m_framesLoaded = c.loaded;
        ScriptAtom out;
        player->getMemberByCString(main, "_framesloaded", &out);
        EXPECT_EQ(out.numberValue(), c.expected) << c.loaded;
    }
    movie->m_framesLoaded = saved;
    TearDownTimelines();
}

TEST_F(ClassicPropertiesTest, FocusRectangleByVersionAndNode)
{
    load(8);
    DisplayList* list = player->mainDisplayList();
    ScriptObject* main = player->ensureTimelineScriptObject(movie);
    main->setSecurityContext(own);
    // The level's root stands for the stage's setting from version 6.
    SObject* root = movie->rootNode();
    const int savedKind = root->kind;
    // Makes this node count as the level's root for the length of the test; the old kind is put
    // back at the end.
    root->kind = CorePlayer::kCharacterPlayerRoot;
    // At version 5 both read the list's flag as a number, and the clip's own setting of 1 does not
    // matter while the flag is 0. From version 6 the root reads the flag as a boolean and the clip
    // its own setting, or null where it defers to the list.
    struct Case {
        int version;
        uint8_t listFlag;
        int clipOwn;  // -1: defers to the list
        const char* rootReads;
        const char* clipReads;
    } cases[] = {
        {5, 1, -1, "1", "1"},          {5, 0, 1, "0", "0"},
        {6, 1, -1, "true", "null"},    {6, 0, 1, "false", "true"},
        {8, 1, 0, "true", "false"},
    };
    for (const Case& c : cases) {
        // The movie stays at version 8; the pushed context is what makes the reads follow the
        // rules of the case's version.
        runClassicContext(c.version);
        list->stageFocusRect = c.listFlag;
        at(kClipDepth)->setFocusRect(c.clipOwn);
        ScriptAtom rootValue;
        player->getMemberByCString(main, "_focusrect", &rootValue);
        EXPECT_EQ(describe(rootValue), c.rootReads) << c.version;
        EXPECT_EQ(describe(read(kClipDepth, "_focusrect")), c.clipReads) << c.version;
        // Popped here, with the count lowered to match, so the next case starts without this
        // context and TearDown does not pop it again.
        player->popActionContext();
        --pushed;
    }
    // A write sets the stage's setting.
    player->setTimelineProperty(timelineAt(kClipDepth), 17, 0);
    // The write goes to the clip, yet the list's flag changes. The last case left the flag at 1,
    // so 0 is tried first and then 1, and each write has something to change.
    EXPECT_EQ(list->stageFocusRect, 0);
    player->setTimelineProperty(timelineAt(kClipDepth), 17, 1);
    EXPECT_EQ(list->stageFocusRect, 1);
    root->kind = savedKind;
    TearDownTimelines();
}

TEST_F(ClassicPropertiesTest, TheUrlIsReducedToItsSiteForAnotherDomain)
{
    load(8);
    movie->m_url.set("http://one.test/games/movie.swf?level=2", nullptr, false);
    // The movie's context is not opened to other domains.
    own->setOpenAccess(false);
    // A context for another host. The object read stays the same below; just the active context,
    // the one that asks, changes between the cases.
    SecurityContext* other = player->securityContextTable().contextForUrl("http://two.test/other.swf", 8);
    struct Case {
        SecurityContext* caller;
        const char* expected;
    } cases[] = {
        {own, "http://one.test/games/movie.swf?level=2"},
        {other, "http://one.test"},
    };
    ScriptObject* clip = objectAt(kClipDepth);
    // Its own domain reads the whole address with the query; the other one reads just scheme and
    // host, without path or query.
    for (const Case& c : cases) {
        player->setActiveSecurityContext(c.caller);
        ScriptAtom out;
        player->getMemberByCString(clip, "_url", &out);
        EXPECT_EQ(text(out), c.expected);
    }
    player->setActiveSecurityContext(own);
    TearDownTimelines();
}

// A hidden clip gives up the focus held by itself or a node inside it;
// hiding another clip leaves the focus where it is.
TEST_F(ClassicPropertiesTest, HidingAClipTakesTheFocusOutOfIt)
{
    load(8);
    DisplayList* list = player->mainDisplayList();
    // The shape placed in the sprite: a node below the clip, so the focus has to be looked for
    // among the clip's descendants and not just on the clip.
    SObject* inside = at(kClipDepth)->firstChild.value();
    ASSERT_NE(inside, nullptr);
    struct Case {
        const char* name;
        SObject* focused;
        Depth hidden;
        bool cleared;
    } cases[] = {
        {"the clip itself", at(kClipDepth), kClipDepth, true},
        {"a node inside", inside, kClipDepth, true},
        {"another clip", at(kClipDepth), kTurnedDepth, false},
        {"the other way round", at(kTurnedDepth), kClipDepth, false},
    };
    for (const Case& c : cases) {
        // The case before has hidden one of the clips, so both are shown again; otherwise the
        // write of 0 could find its clip hidden already and have nothing to do.
        for (Depth d : {kClipDepth, kTurnedDepth})
            at(d)->flags |= SObject::Visible;
        player->setFocus(c.focused);
        // Fatal, because the check at the end of the loop would prove nothing if the focus had
        // never been set.
        ASSERT_EQ(list->focusNode.value(), c.focused) << c.name;
        player->setTimelineProperty(timelineAt(c.hidden), 7, 0);
        EXPECT_FALSE(at(c.hidden)->flags & SObject::Visible) << c.name;
        // The focus goes when the hidden clip is the focused node or contains it, and stays where
        // the two clips are merely neighbours.
        EXPECT_EQ(list->focusNode.value(), c.cleared ? nullptr : c.focused) << c.name;
    }
    TearDownTimelines();
}

// The 16.16 column rules of a classic context: expected coefficients are
// the column lengths and angles turned with the rule, in doubles.
void ClassicPropertiesTest::checkClassicWrites(uint8_t version)
{
    {
        load(version);
        runClassicContext(version);
        const double r = kTurnDegrees * kPi / 180;
        // The skewed clip's y column is (0.5, 1): length 1.118 at 63.4 degrees. A rotation turns
        // that column along with the x column, so 90 degrees gives (-1, 0.5), and the skew is
        // kept.
        const double skewLength = std::hypot(kSkew, 1.0);
        const double skewAngle = std::atan2(1.0, kSkew);
        // Here a and b are the x column, c and d the y column. A scale write changes the length of
        // its own column and leaves the other alone. In the tolerance case 0.02 percent is 0.0002,
        // about 13 units of 1/65536, which is under the 16 that count as a change.
        struct Case {
            const char* name;
            Depth depth;
            int index;
            double value;
            double a, b, c, d;  // expected, in units
        } cases[] = {
            // Within 16 units of the current length: nothing changes.
            {"scale within tolerance", kClipDepth, 2, kClipScale * 100 + 0.02, kClipScale, 0, 0, kClipScale},
            {"x scale halves", kClipDepth, 2, 100, 1, 0, 0, kClipScale},
            {"y scale", kClipDepth, 3, 50, kClipScale, 0, 0, 0.5},
            {"x scale keeps the turn", kTurnedDepth, 2, 200, 2 * std::cos(r), 2 * std::sin(r), -std::sin(r),
             std::cos(r)},
            {"rotation 90", kClipDepth, 10, 90, 0, kClipScale, -kClipScale, 0},
            {"rotation -45", kClipDepth, 10, -45, kClipScale * std::cos(-kPi / 4), kClipScale * std::sin(-kPi / 4),
             -kClipScale * std::sin(-kPi / 4), kClipScale * std::cos(-kPi / 4)},
            {"rotation keeps the skew", kSkewedDepth, 10, 90, 0, 1, skewLength * std::cos(skewAngle + kPi / 2),
             skewLength * std::sin(skewAngle + kPi / 2)},
            {"rotation within tolerance", kClipDepth, 10, 0.0001, kClipScale, 0, 0, kClipScale},
        };
        for (const Case& c : cases) {
            SObject* node = at(c.depth);
            // A copy, because the node's matrix is about to change and is both compared with this
            // and restored from it.
            const MATRIX placed = node->matrix;
            const bool wasFloat = matrixIsFloat(&placed);
            EXPECT_EQ(wasFloat, version >= 8) << c.name;
            // The node also stores scale and rotation as plain numbers. The index picks the one
            // this write concerns: 2 the x scale, 3 the y scale, otherwise the rotation.
            const double cachedBefore = c.index == 2 ? node->xScalePercent
                                        : c.index == 3 ? node->yScalePercent
                                                       : node->rotationDegrees;
            player->setTimelineProperty(timelineAt(c.depth), c.index, c.value);
            // A reference, so it shows the node's matrix as the write left it.
            const MATRIX& m = node->matrix;
            // Fatal, because the coefficients are read from the float or the fixed fields by the
            // form the matrix had before.
            ASSERT_EQ(matrixIsFloat(&m), wasFloat) << c.name << ": the matrix keeps its form";
            const double got[] = {
                wasFloat ? m._fp.a : m._fixed.a / 65536.0, wasFloat ? m._fp.b : m._fixed.b / 65536.0,
                wasFloat ? m._fp.c : m._fixed.c / 65536.0, wasFloat ? m._fp.d : m._fixed.d / 65536.0};
            const double expected[] = {c.a, c.b, c.c, c.d};
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[i], expected[i], 0.0008) << c.name << " coefficient " << i;
            // The case's name decides what is checked: those with "tolerance" in it must leave the
            // matrix as it was. Renaming a case can therefore change its test.
            const bool unchanged = std::string(c.name).find("tolerance") != std::string::npos;
            const double cachedAfter = c.index == 2 ? node->xScalePercent
                                       : c.index == 3 ? node->yScalePercent
                                                      : node->rotationDegrees;
            // A write that takes effect stores the number exactly as given, not one worked out
            // again from the rounded matrix. A write within the tolerance leaves the stored number
            // alone as well.
            EXPECT_DOUBLE_EQ(cachedAfter, unchanged ? cachedBefore : c.value) << c.name;
            // Byte for byte, so even a matrix written back with nearly the same coefficients would
            // fail.
            if (unchanged)
                EXPECT_EQ(std::memcmp(&m, &placed, sizeof m), 0) << c.name;
            else
                EXPECT_TRUE(node->flags & SObject::MovedByScript) << c.name;
            // Each case counts from the placed matrix: without this, the "y scale" case would
            // start with the x scale of 1 left by the case before, not 2. The cached numbers have
            // to follow the matrix, hence the update.
            node->matrix = placed;
            node->updateTransformCache();
        }
        player->popActionContext();
        --pushed;
        TearDownTimelines();
    }
}

TEST_F(ClassicPropertiesTest, ClassicScaleAndRotationWritesOnFixedMatrices)
{
    checkClassicWrites(7);
}

TEST_F(ClassicPropertiesTest, ClassicScaleAndRotationWritesOnFloatMatrices)
{
    checkClassicWrites(8);
}

void ClassicPropertiesTest::checkFrameLabels(uint8_t version)
{
    {
        load(version);
        ScriptObject* main = player->ensureTimelineScriptObject(movie);
        main->setSecurityContext(own);
        ScriptThread* clip = timelineAt(kClipDepth);
        // Called for its effect: it makes the clip's script object and gives it the movie's
        // context before frames are looked up from the clip.
        objectAt(kClipDepth);
        // Content before version 7 matches labels in any case.
        const bool anyCase = version < 7;
        // Frames count from 0 here, while numbers in the text count from 1: "2" is frame 1.
        // Without a path the label is looked for in the asking timeline, so "end" fails from the
        // clip, whereas "/:end" goes to the root first. A failure is a null timeline with frame
        // -1.
        struct Case {
            ScriptThread* from;
            const char* text;
            ScriptThread* timeline;
            int32_t frame;
        } cases[] = {
            {movie, "start", movie, 0},
            {movie, "end", movie, 2},
            {movie, "END", anyCase ? movie : nullptr, anyCase ? 2 : -1},
            {movie, "2", movie, 1},
            {movie, "missing", nullptr, -1},
            {clip, "/:end", movie, 2},
            {clip, "end", nullptr, -1},
            {movie, "/nowhere:end", nullptr, -1},
        };
        for (const Case& c : cases) {
            // Starts at the value expected on failure, so a lookup that finds nothing need not
            // write it.
            int32_t frame = -1;
            EXPECT_EQ(player->resolveFrame(c.from, c.text, &frame), c.timeline) << c.text;
            EXPECT_EQ(frame, c.frame) << c.text;
        }
        TearDownTimelines();
    }
}

TEST_F(ClassicPropertiesTest, FrameLabelsMatchInAnyCaseBeforeVersion7)
{
    // Version 6 lies below the limit of 7, so "END" finds "end" at frame 2.
    checkFrameLabels(6);
}

TEST_F(ClassicPropertiesTest, FrameLabelsMatchExactlyFromVersion7)
{
    // Here "END" finds nothing; the exact spelling still does.
    checkFrameLabels(8);
}

// A call made while actions run waits in the deferred list; the next frame
// step makes it once the actions are done.
TEST_F(ClassicPropertiesTest, DeferredCallsAreMadeByTheNextFrameStep)
{
    load(8);
    ScriptObject* receiver = objectAt(kClipDepth);
    ScriptObject* function = player->newScriptObject(0);
    function->setNativeFunction(countingNative);
    receiver->setVariableByCString("onStatus", ScriptAtom::ofPointer(function, ScriptAtom::kObject), 0);
    // Set by hand to stand for actions in progress, which is what makes the calls below wait.
    player->m_runningActions = true;
    for (int i = 0; i < 3; ++i) {
        player->pushArgument(ScriptAtom::integer(i));
        // False tells that the call was put off. An undefined result is pushed all the same, so
        // the caller has to pop it as after a real call.
        EXPECT_FALSE(player->callMethodByName(receiver, "onStatus", 1));
        EXPECT_TRUE(player->popResult().isUndefined());
    }
    EXPECT_EQ(nativeCalls, 0);
    // While actions still run, the frame step keeps the calls.
    player->m_framesDue = 1;
    // One frame is marked as due so that the step has work to do; the calls still have to wait,
    // because the flag says that actions run.
    player->runFrames();
    EXPECT_EQ(nativeCalls, 0);
    player->m_runningActions = false;
    player->m_framesDue = 1;
    player->runFrames();
    // The three calls were queued one by one with an argument each and are not merged, though
    // receiver and method are the same.
    EXPECT_EQ(nativeCalls, 3);
    player->m_framesDue = 1;
    // Another due frame finds the list empty, so the count stays at 3.
    player->runFrames();
    EXPECT_EQ(nativeCalls, 3) << "each call is made once";
    // The arguments pushed before the calls were put off must not stay on the stack, neither then
    // nor after the calls were made.
    EXPECT_EQ(player->argumentStack().m_iCount, 0u);
    TearDownTimelines();
}

}  // namespace classic_properties_test
