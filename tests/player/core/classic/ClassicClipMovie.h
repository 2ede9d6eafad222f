// The fixture of the classic clip natives: a movie of the given version
// whose library exports a sprite (a 40 x 30 pixel square) as "square" and a
// sprite of two such squares corner to corner (an 80 x 60 pixel box whose
// top-right and bottom-left quarters are empty) as "corner", and whose one
// frame places that sprite as "a" at (100, 50) on timeline depth
// 1, a button over the square as "btn" at (200, 50) on depth 2 and a
// 64 x 48 video character as "vid" at (10, 150) on depth 3. Its DoAction is
// dropped (no classic interpreter runs). Calls run from the movie's
// timeline, in an action context of the movie's version.
#pragma once

#include "media/streams/NetStream.h"
#include "player/core/classic/ClassicClipAttach.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/display/list/DisplayList.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/player/core/classic/ClassicGeometryMovie.h"
#include "tests/player/core/MemoryStage.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <string>
#include <vector>

inline constexpr uint16_t kClipSquareId = 2;
inline constexpr uint16_t kClipButtonId = 4;
inline constexpr uint16_t kClipVideoId = 5;
inline constexpr uint16_t kClipCornerId = 6;

inline std::vector<uint8_t> classicClipMovie(uint8_t version)
{
    swftest::SwfMovieBuilder b;
    beginClassicSquareMovie(b, version, kClipSquareId);
    swftest::DefineSprite corner;
    corner.id = kClipCornerId;
    swftest::PlaceObject2 second;
    second.depth = 2;
    second.characterId = 1;
    second.matrix = swftest::Matrix{};
    second.matrix->translateX = 40 * 20;
    second.matrix->translateY = 30 * 20;
    corner.tags = {swftest::placeObject(1, 1), swftest::placeObject2(second), swftest::showFrame()};
    b.add(swftest::defineSprite(corner));
    const swftest::AssetEntry exported[] = {{kClipSquareId, "square"}, {kClipCornerId, "corner"}};
    b.add(swftest::exportAssets(exported));
    swftest::DefineButton button;
    button.id = kClipButtonId;
    button.records = {swftest::ButtonRecord{}};
    b.add(swftest::defineButton(button));
    swftest::DefineVideoStream video;
    video.id = kClipVideoId;
    video.width = 64;
    video.height = 48;
    b.add(swftest::defineVideoStream(video));
    const auto place = [&b](uint16_t depth, uint16_t id, int32_t x, int32_t y, const char* name) {
        swftest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = swftest::Matrix{};
        p.matrix->translateX = x * 20;
        p.matrix->translateY = y * 20;
        p.name = name;
        b.add(swftest::placeObject2(p));
    };
    place(1, kClipSquareId, 100, 50, "a");
    place(2, kClipButtonId, 200, 50, "btn");
    place(3, kClipVideoId, 10, 150, "vid");
    b.add(swftest::doAction(kClassicMovieActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicClipMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicNativesMovieTest::SetUp());
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_NE(childAt(1), nullptr);
        // The placed clips' script objects run in the movie's context.
        for (SObject* n = rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (ScriptObject* object = n->thread.value() ? player->ensureTimelineScriptObject(n->thread.value()) : nullptr)
                object->setSecurityContext(own);
        }
        // Shown on a 400-pixel stage drawn into memory: shape hit tests
        // need the surface.
        list = player->mainDisplayList();
        ASSERT_NE(list, nullptr);
        if (!usesMemoryStage())
            return;
        stage.attach(list, 400);
        list->refreshTree();
    }
    void TearDown() override
    {
        if (usesMemoryStage())
            stage.detach();
        ClassicNativesMovieTest::TearDown();
    }
    // A fixture that draws through a canvas of its own says no.
    virtual bool usesMemoryStage() const { return true; }
    std::vector<uint8_t> movieBytes() const override { return classicClipMovie(static_cast<uint8_t>(version())); }

    SObject* rootNode() { return movie->rootNode(); }
    // The child of parent (the movie's root node by default) at a stored
    // depth.
    SObject* childAt(int32_t depth, SObject* parent = nullptr)
    {
        for (SObject* n = (parent ? parent : rootNode())->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth == depth)
                return n;
        }
        return nullptr;
    }
    SObject* named(const char* name, SObject* parent = nullptr)
    {
        for (SObject* n = (parent ? parent : rootNode())->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth >= 0 && n->name.atom().isStringType() && text(n->name.atom()) == name)
                return n;
        }
        return nullptr;
    }
    size_t childCount()
    {
        size_t n = 0;
        for (SObject* c = rootNode()->firstChild.value(); c; c = c->nextSibling.value())
            ++n;
        return n;
    }
    // A handle to the clip a node shows.
    ScriptAtom handleOf(SObject* node)
    {
        ScriptAtom a;
        if (node && node->thread.value()) {
            // The clips' script objects run in the movie's context.
            if (ScriptObject* object = player->ensureTimelineScriptObject(node->thread.value()))
                object->setSecurityContext(own);
            a.setObjectHandle(node->thread.value());
        }
        return keep(a);
    }
    ScriptObject* objectOf(SObject* node) { return handleOf(node).toScriptObject(); }
    // "zinth.geom.Rectangle" as content defines it: its construction copies
    // x, y, width and height onto the new object.
    void defineRectangleClass()
    {
        ScriptObject* zinth = newObject();
        geom = newObject();
        set(global, "zinth", ScriptAtom::object(zinth));
        set(zinth, "geom", ScriptAtom::object(geom));
        ScriptObject* rectangle = function([](NativeCallInfo& c) {
            static const char* const kNames[] = {"x", "y", "width", "height"};
            ScriptObject* self = c.thisAtom.isObject() ? c.thisAtom.objectValue() : nullptr;
            for (uint32_t k = 0; self && k < 4 && k < c.argc; ++k)
                self->setVariableByCString(kNames[k], c.argv[k], 0);
            return ScriptAtom::undefined();
        });
        set(rectangle, "prototype", ScriptAtom::object(newObject()));
        set(geom, "Rectangle", ScriptAtom::object(rectangle));
    }
    // A MovieClip native called on the clip a node shows.
    ScriptAtom clipNative(int32_t index, SObject* node, std::vector<ScriptAtom> args)
    {
        return native(900, index, objectOf(node), std::move(args));
    }
    // attachMovie(symbol, name, depth) on the root timeline: the new node.
    SObject* attachSymbol(const char* symbol, const char* name, int32_t scriptDepth, SObject* parent = nullptr)
    {
        clipNative(0, parent ? parent : rootNode(), {str(symbol), str(name), i(scriptDepth)});
        return childAt(scriptDepth + kScriptDepthOffset, parent);
    }

    // nc = new NetConnection(); nc.connect(null); new NetStream(nc): the
    // stream object and its stream.
    ScriptAtom netStream(NetStream** stream)
    {
        ScriptObject* nc = construct(get(global, "NetConnection"), {}).toScriptObject();
        *stream = nullptr;
        if (!nc)
            return ScriptAtom::undefined();
        nc->setSecurityContext(own);
        invoke(nc, "connect", {ScriptAtom::null()});
        ScriptObject* object = newObject();
        object->setSecurityContext(own);
        native(2101, NetStream::kConstructor, nullptr, {ScriptAtom::object(object), ScriptAtom::object(nc)});
        *stream = classicNetStreamOf(ScriptAtom::object(object));
        return ScriptAtom::object(object);
    }

    DisplayList* list = nullptr;
    coreplayer_test::MemoryStage stage;
    // The "zinth.geom" object defineRectangleClass made.
    ScriptObject* geom = nullptr;
};
