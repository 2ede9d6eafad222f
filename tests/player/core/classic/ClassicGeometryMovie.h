// The fixture of the classic geometry, colour and transform natives: a SWF 8
// movie whose one frame places a sprite (a 40 x 30 pixel square) twice, as
// "a" at (100, 50) and as "b" at (200, 50) scaled by 2, and an empty sprite
// as "e" at (10, 20); its DoAction is
// dropped (no classic interpreter runs). The classes the builders construct
// stand in the global "zinth.geom" as content would define them: Rectangle
// and Matrix copy their arguments onto the new object, ColorTransform is
// the player's own class (class 1105).
#pragma once

#include "player/core/classic/ClassicGeometry.h"
#include "player/display/node/SObject.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <string>
#include <vector>

// The start the classic natives' movies share: the version, 24 frames a
// second, a 400 x 300 pixel stage, a 40 x 30 pixel red square (shape 1) and
// a sprite of it; and the DoAction they end their frame with (dropped: no
// classic interpreter runs).
inline constexpr uint8_t kClassicMovieActions[] = {0x96, 0x06, 0x00, 0x00, 'd', 'o', 'n', 'e', 0x00, 0x26, 0x07, 0x00};

inline void beginClassicSquareMovie(swftest::SwfMovieBuilder& b, uint8_t version, uint16_t spriteId)
{
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 300 * 20, {}});
    swftest::FillStyle fill;
    fill.color = {0xCC, 0x20, 0x20, 0xFF};
    b.add(swftest::rectangleShape(1, 40, 30, fill));
    swftest::DefineSprite sprite;
    sprite.id = spriteId;
    sprite.tags = {swftest::placeObject(1, 1), swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
}

inline std::vector<uint8_t> classicGeometryMovie(uint8_t version)
{
    swftest::SwfMovieBuilder b;
    beginClassicSquareMovie(b, version, 2);
    // A named placement at (x, y) pixels, scaled by a 16.16 factor.
    const auto place = [&b](uint16_t depth, uint16_t id, int32_t x, int32_t y, int32_t scale, const char* name) {
        swftest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = swftest::Matrix{};
        p.matrix->translateX = x * 20;
        p.matrix->translateY = y * 20;
        p.matrix->scaleX = scale;
        p.matrix->scaleY = scale;
        p.name = name;
        b.add(swftest::placeObject2(p));
    };
    place(1, 2, 100, 50, 0x10000, "a");
    place(2, 2, 200, 50, 0x20000, "b");
    swftest::DefineSprite empty;
    empty.id = 3;
    empty.tags = {swftest::showFrame()};
    b.add(swftest::defineSprite(empty));
    place(3, 3, 10, 20, 0x10000, "e");
    b.add(swftest::doAction(kClassicMovieActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicGeometryMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        ClassicNativesMovieTest::SetUp();
        coreplayer_test::tickOneFrame(player.get(), clock);
        // The placed clips' script objects run in the movie's context.
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (ScriptObject* object = n->thread.value() ? player->ensureTimelineScriptObject(n->thread.value()) : nullptr)
                object->setSecurityContext(own);
        }
        ASSERT_NE(node("a"), nullptr);
        ASSERT_NE(node("b"), nullptr);
        ScriptObject* zinth = newObject();
        geom = newObject();
        set(global, "zinth", ScriptAtom::object(zinth));
        set(zinth, "geom", ScriptAtom::object(geom));
        set(geom, "Rectangle", ScriptAtom::object(copyingClass({"x", "y", "width", "height"})));
        set(geom, "Matrix", ScriptAtom::object(copyingClass({"a", "b", "c", "d", "tx", "ty"})));
        set(geom, "ColorTransform", asConstructor(1105, 0));
    }
    std::vector<uint8_t> movieBytes() const override { return classicGeometryMovie(static_cast<uint8_t>(version())); }

    // A class function whose construction stores argument k under names[k].
    ScriptObject* copyingClass(std::vector<std::string> names)
    {
        auto* kept = new std::vector<std::string>(std::move(names));
        namesKept.emplace_back(kept);
        ScriptObject* f = function([kept](NativeCallInfo& c) {
            ScriptObject* self = c.thisAtom.isObject() ? c.thisAtom.objectValue() : nullptr;
            for (size_t k = 0; self && k < kept->size() && k < c.argc; ++k)
                self->setVariableByCString((*kept)[k].c_str(), c.argv[k], 0);
            return ScriptAtom::undefined();
        });
        set(f, "prototype", ScriptAtom::object(newObject()));
        return f;
    }
    // The call record of a native the player runs for the movie's timeline.
    NativeCallInfo callRecord(std::vector<ScriptAtom>& args, ScriptAtom receiver = ScriptAtom::undefined())
    {
        NativeCallInfo c{};
        c.player = player.get();
        c.thread = movie;
        c.argc = static_cast<uint32_t>(args.size());
        c.argv = args.data();
        c.result = ScriptAtom::undefined();
        c.thisAtom = receiver;
        return c;
    }
    ScriptThread* clip(const char* name) { return player->resolveTargetPath(movie, name, nullptr); }
    SObject* node(const char* name)
    {
        ScriptThread* t = clip(name);
        return t ? t->rootNode() : nullptr;
    }
    ScriptAtom handle(const char* name)
    {
        ScriptAtom a;
        a.setObjectHandle(clip(name));
        return keep(a);
    }
    double member(ScriptAtom object, const char* name) { return number(get(object.toScriptObject(), name)); }

    ScriptObject* geom = nullptr;
    std::vector<std::unique_ptr<std::vector<std::string>>> namesKept;
};
