// The fixture of the application's real-use tests: a headless core player with its script core
// (manual clock, SWF 10) playing a builder movie with two DoABC tags, the application block's
// 24-byte stub and the stub of the tests' own block (hostapp/), whose document class
// HostTimeline stands where the application's main timeline stands. The movie's symbol-class
// table binds builder sprites of the clips' frame counts to the application's classes, and its
// one frame places them, each under a name the document class binds:
//
//   objeto1  S_95, 11 frames (a selector)        objeto2  S_92, 11 frames (a selector)
//   icono7   S_70, 10 frames (an icon)           semaforo S_97, 60 frames (the result light)
//   intro    S_22, 125 frames (the intro text)   pieza    objetos, 1 frame holding the
//   bcomprobar  a plain sprite at y = 259                 120-frame S_103 as fijacionropa
//
// The document class stops its timeline on that frame; the second frame removes the light.
// Each selector holds a 20 x 20 pixel square at its origin, so that a click at its place hits
// it; clicks go through the player's pointer input as the platform view hands them on. The
// clips play with the player's timelines and take the clicks on their drawing, as the product
// runs them.
#pragma once

#include "tests/support/coreplayer/BlockMovieTest.h"

#include "app.ids.h"
#include "apphost.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/display/SpriteObject.h"
#include "player/swf/ScriptThread.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "tests/support/coreplayer/InputScript.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/abc/AbcLoader.h"
#include "vm/core/Debugger.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace application_test {

using tolvane::Atom;
using tolvane::MovieClipObject;

// The stage, in pixels.
inline constexpr int32_t kStageWidth = 480;
inline constexpr int32_t kStageHeight = 320;
inline constexpr int32_t kBoxPixels = 20;

// Character ids of the movie.
enum Character : uint16_t {
    kBox = 1,
    kSelectorA,
    kSelectorB,
    kIcon,
    kLight,
    kIntro,
    kCatalogue,
    kPiece,
    kButton,
};

struct ClipSymbol {
    uint16_t id;
    uint16_t frames;
    const char* className;  // null: a plain sprite
};

// The sprites and the classes they are bound to, with the frame counts of the application's
// symbols.
inline constexpr ClipSymbol kSymbols[] = {
    {kSelectorA, 11, "cosvela_qdx.S_95"}, {kSelectorB, 11, "cosvela_qdx.S_92"}, {kIcon, 10, "cosvela_qdx.S_70"},
    {kLight, 60, "cosvela_qdx.S_97"},     {kIntro, 125, "cosvela_qdx.S_22"},    {kCatalogue, 120, "cosvela_qdx.S_103"},
    {kPiece, 1, "objetos"},               {kButton, 1, nullptr},
};

struct ClipPlace {
    const char* name;
    uint16_t character;
    uint16_t depth;
    int32_t x, y;  // pixels
};

// Where the main timeline's one frame places them.
inline constexpr ClipPlace kPlaces[] = {
    {"objeto1", kSelectorA, 1, 40, 40},  {"objeto2", kSelectorB, 2, 100, 40}, {"icono7", kIcon, 3, 160, 40},
    {"semaforo", kLight, 4, 220, 300},   {"intro", kIntro, 5, 300, 40},       {"pieza", kPiece, 6, 353, 105},
    {"bcomprobar", kButton, 7, 400, 259},
};

inline const ClipPlace& placeOf(const char* name)
{
    for (const ClipPlace& p : kPlaces) {
        if (std::string(p.name) == name)
            return p;
    }
    ADD_FAILURE() << "no place " << name;
    return kPlaces[0];
}

// The sprite of a symbol: its frames, the first one holding the box when it is a selector,
// the piece's holding the catalogue clip as fijacionropa.
inline swftest::SwfTag clipSprite(const ClipSymbol& symbol)
{
    swftest::DefineSprite sprite;
    sprite.id = symbol.id;
    swftest::PlaceObject2 inside;
    inside.depth = 1;
    if (symbol.id == kSelectorA || symbol.id == kSelectorB || symbol.id == kButton) {
        inside.characterId = kBox;
        sprite.tags.push_back(swftest::placeObject2(inside));
    } else if (symbol.id == kPiece) {
        inside.characterId = kCatalogue;
        inside.name = "fijacionropa";
        sprite.tags.push_back(swftest::placeObject2(inside));
    }
    for (uint16_t frame = 0; frame < symbol.frames; ++frame)
        sprite.tags.push_back(swftest::showFrame());
    return swftest::defineSprite(sprite);
}

// The movie; a different application stub (a corrupted one) may be given.
inline std::vector<uint8_t> clipMovie(const std::vector<uint8_t>& appStub, const std::vector<uint8_t>& hostStub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(24 << 8);
    b.frameRect({0, kStageWidth * 20, 0, kStageHeight * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(swftest::rectangleShape(kBox, kBoxPixels, kBoxPixels, swftest::FillStyle::solid({0x33, 0x66, 0x99, 0xFF})));
    // The catalogue clip first: the piece holds it.
    b.add(clipSprite(kSymbols[5]));
    for (const ClipSymbol& symbol : kSymbols) {
        if (symbol.id != kCatalogue)
            b.add(clipSprite(symbol));
    }
    b.add(swftest::doAbc2(0, "cosvela_qdx", appStub));
    b.add(swftest::doAbc2(0, "apphost", hostStub));
    std::vector<swftest::AssetEntry> entries{{0, "HostTimeline"}};
    for (const ClipSymbol& symbol : kSymbols) {
        if (symbol.className)
            entries.push_back({symbol.id, symbol.className});
    }
    b.add(swftest::symbolClass(entries));
    for (const ClipPlace& p : kPlaces) {
        swftest::PlaceObject2 place;
        place.depth = p.depth;
        place.characterId = p.character;
        place.matrix = swftest::Matrix::translation(p.x * 20, p.y * 20);
        place.name = p.name;
        b.add(swftest::placeObject2(place));
    }
    b.add(swftest::showFrame());
    // The second frame takes the light away, as the main timeline's leaving its game frame does.
    b.add(swftest::removeObject2(placeOf("semaforo").depth));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// What a raise left: the error's id and its text (its class and message).
struct Raised {
    bool raised = false;
    int32_t id = 0;
    std::string text;
};

// A debugger that keeps out of the way: attached, error messages carry their English text.
class QuietDebugger final : public tolvane::Debugger {
public:
    bool filterException(tolvane::Exception*, bool) override { return false; }
};

class ApplicationMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    ApplicationMovieTest()
        : BlockMovieTest({&tolvane::aot::app::kAbcInfo, &tolvane::aot::apphost::kAbcInfo})
    {
    }

    void SetUp() override
    {
        BlockMovieTest::SetUp();
        appStub = coreplayer_test::fileBytes(ZINTH_APP_STUB);
        hostStub = coreplayer_test::fileBytes(ZINTH_APPHOST_STUB);
        ASSERT_EQ(appStub.size(), tolvane::AbcLoader::kStubBytes);
        ASSERT_EQ(hostStub.size(), tolvane::AbcLoader::kStubBytes);
        // A display context for the pointer's hit tests, one render unit a pixel.
        list = player->mainDisplayList();
        state.pixelScale = 1;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, kStageWidth, kStageHeight);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
    }
    void TearDown() override
    {
        if (list) {
            list->refreshTree();
            list->setDisplayContext(nullptr);
            list->renderState = nullptr;
        }
        BlockMovieTest::TearDown();
    }

    // Plays the movie until its document class runs; the clips then stand on the frames their
    // creation left them on.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(clipMovie(appStub, hostStub), movie));
        list->refreshTree();
        document = dynamic_cast<MovieClipObject*>(movie->rootNode()->getScriptObject());
        ASSERT_NE(document, nullptr) << trace->text;
        for (const ClipPlace& p : kPlaces)
            ASSERT_NE(clip(p.name), nullptr) << p.name << "\n" << trace->text;
        ASSERT_NE(catalogue(), nullptr);
    }

    // A slot of the document class by its id (the ids header's slot::x).
    Atom documentSlot(uint32_t slotId) { return document->getSlotAtom(slotId - 1); }
    void setDocumentSlot(uint32_t slotId, Atom value) { document->storeSlotFromAtom(slotId - 1, value); }
    int32_t documentInt(uint32_t slotId) { return core->atomToInt32(documentSlot(slotId)); }

    // A clip the timeline placed, by the name the document class binds.
    MovieClipObject* clip(const std::string& name)
    {
        namespace host = tolvane::aot::apphost::HostTimeline::slot;
        const uint32_t slots[] = {host::objeto1, host::objeto2,    host::icono7, host::semaforo,
                                  host::intro,   host::pieza,      host::bcomprobar};
        for (size_t i = 0; i < std::size(kPlaces); ++i) {
            if (name == kPlaces[i].name) {
                const Atom value = documentSlot(slots[i]);
                return tolvane::isObjectAtom(value) && !tolvane::atomIsNull(value)
                           ? dynamic_cast<MovieClipObject*>(tolvane::atomToObject(value))
                           : nullptr;
            }
        }
        return nullptr;
    }
    // The catalogue clip of the piece.
    MovieClipObject* catalogue()
    {
        MovieClipObject* piece = clip("pieza");
        const Atom child = piece->getSlotAtom(tolvane::aot::app::objetos::slot::fijacionropa - 1);
        return tolvane::isObjectAtom(child) ? dynamic_cast<MovieClipObject*>(tolvane::atomToObject(child)) : nullptr;
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            coreplayer_test::tickOneFrame(player.get(), clock);
            list->refreshTree();
        }
    }

    // A click (move, press, release) at a place's box, then one tick.
    void tap(const char* name)
    {
        const ClipPlace& p = placeOf(name);
        const int32_t x = p.x + kBoxPixels / 2;
        const int32_t y = p.y + kBoxPixels / 2;
        coreplayer_test::InputScript input(player.get(), clock, 0);
        for (int kind : {CorePlayer::kMouseMove, CorePlayer::kMouseDown, CorePlayer::kMouseUp})
            input.deliver({0, kind, x, y, 0, kind == CorePlayer::kMouseMove ? 0 : 1});
        tick();
    }

    // Runs body as content's code would be run; what it raised.
    Raised run(const std::function<void()>& body, bool withDebugger = false)
    {
        QuietDebugger debugger;
        if (withDebugger)
            core->debugger = &debugger;
        Raised result;
        const std::optional<Atom> thrown = tolvane::catchRaise(core, body);
        core->debugger = nullptr;
        if (!thrown)
            return result;
        result.raised = true;
        if (tolvane::isObjectAtom(*thrown) && !tolvane::atomIsNull(*thrown)) {
            if (auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*thrown)))
                result.id = error->errorID();
        }
        result.text = text(core->atomToString(*thrown));
        return result;
    }
    // clip.gotoAndPlay(frame) or gotoAndStop(frame), as content calls them; nothing raised.
    void gotoFrame(MovieClipObject* target, int32_t frame, bool play)
    {
        const Raised raised = run([&] {
            if (play)
                target->gotoAndPlay(core->intToAtom(frame), nullptr);
            else
                target->gotoAndStop(core->intToAtom(frame), nullptr);
        });
        EXPECT_FALSE(raised.raised) << raised.text;
    }

    // The method at a dispatch id (from 1) of an object's own table called with args, as a call
    // bound by the compiler enters it.
    Atom callMethodAt(tolvane::ScriptObject* object, uint32_t disp, std::vector<Atom> args)
    {
        args.insert(args.begin(), object->toAtom());
        return object->vtable->methodEnv(disp - 1)->invoke(static_cast<int32_t>(args.size() - 1), args.data());
    }

    std::string text(const tolvane::String* s)
    {
        if (!s)
            return "null";
        tolvane::StringBuffer buffer(core);
        buffer.writeString(s);
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    Atom interned(const char* name) { return core->internConstantCString(name)->toAtom(); }

    std::vector<uint8_t> appStub;
    std::vector<uint8_t> hostStub;
    ScriptPlayer* movie = nullptr;
    MovieClipObject* document = nullptr;
    DisplayList* list = nullptr;
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
};

}  // namespace application_test
