// The fixture of the screens' real-use tests: the embedded movie (the bytes of
// rootMovieSection()) loaded as the root movie of a headless core player with the application's
// block installed, on the manual clock, drawn by the software renderer into a memory canvas of
// the stage's size at every screen step, and driven by pointer input as the platform view hands
// it on. The places to tap come from probes.json.
#pragma once

#include "tests/application/CanvasPng.h"
#include "tests/application/ProbeFile.h"

#include "application/RootMovie.h"
#include "app.ids.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/events/ListenerNodeList.h"
#include "api/events/ListenerTables.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/coreplayer/InputScript.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace application_test {

// The main timeline's frames the screens stand on.
inline constexpr int32_t kTitleFrame = 300;
inline constexpr int32_t kRoomChoiceFrame = 301;
inline constexpr int32_t kFirstRoomFrame = 302;

// A piece's place on the stage, in pixels.
struct PiecePlace {
    double x, y;
};

class ScreensMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    ScreensMovieTest() : BlockMovieTest(&tolvane::aot::app::kAbcInfo) {}

    void SetUp() override
    {
        BlockMovieTest::SetUp();
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
        ASSERT_TRUE(canvas.attach(player.get(), globals, probes.width, probes.height));
    }
    void TearDown() override
    {
        canvas.detach();
        movie = nullptr;
        document = nullptr;
        BlockMovieTest::TearDown();
    }

    // Loads the movie and plays until its document class has run (frame 1 shown).
    void load(std::span<const uint8_t> bytes = tolvane::aot::app::rootMovieSection())
    {
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(bytes, movie));
        document = dynamic_cast<tolvane::MovieClipObject*>(movie->rootNode()->getScriptObject());
        ASSERT_NE(document, nullptr);
    }
    // Loads the movie and ticks until it stands on the title; the ticks that took.
    int playToTitle()
    {
        load();
        if (!document)
            return -1;
        int ticks = 0;
        while (frame() != kTitleFrame && ticks < 400) {
            tick();
            ++ticks;
        }
        return ticks;
    }

    // The main timeline's current frame, from 1.
    int32_t frame() { return movie->m_currentFrame + 1; }
    void tick(int count = 1)
    {
        for (int k = 0; k < count; ++k)
            coreplayer_test::tickOneFrame(player.get(), clock);
    }

    // Pointer input at stage pixels, as the view hands it on; a tick follows each gesture.
    void deliver(int kind, int32_t x, int32_t y)
    {
        coreplayer_test::InputScript input(player.get(), clock, 0);
        input.deliver({0, kind, x, y, 0, kind == CorePlayer::kMouseMove ? 0 : 1});
    }
    void tap(int32_t x, int32_t y)
    {
        deliver(CorePlayer::kMouseMove, x, y);
        deliver(CorePlayer::kMouseDown, x, y);
        deliver(CorePlayer::kMouseUp, x, y);
        tick();
    }
    // Press at one place, three moves on the way, release at the other.
    void drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
    {
        deliver(CorePlayer::kMouseMove, fromX, fromY);
        deliver(CorePlayer::kMouseDown, fromX, fromY);
        for (int step = 1; step <= 3; ++step) {
            deliver(CorePlayer::kMouseMove, fromX + (toX - fromX) * step / 3, fromY + (toY - fromY) * step / 3);
            tick();
        }
        deliver(CorePlayer::kMouseUp, toX, toY);
        tick();
    }
    // The tap point probes.json gives a named object of a screen.
    const Target* target(int32_t screenFrame, const std::string& name)
    {
        const Screen* screen = probes.screen(screenFrame);
        if (!screen)
            return nullptr;
        const auto found = screen->targets.find(name);
        return found == screen->targets.end() ? nullptr : &found->second;
    }
    void tapNamed(int32_t screenFrame, const std::string& name)
    {
        const Target* t = target(screenFrame, name);
        ASSERT_NE(t, nullptr) << name << " on frame " << screenFrame;
        tap(t->tapX, t->tapY);
    }
    // From the title to a room scene (1 to 4) by taps.
    void enterRoom(int room)
    {
        ASSERT_EQ(frame(), kTitleFrame);
        tapNamed(kTitleFrame, "empezarjuego");
        ASSERT_EQ(frame(), kRoomChoiceFrame);
        tapNamed(kRoomChoiceFrame, "boton" + std::to_string(room));
        ASSERT_EQ(frame(), kFirstRoomFrame + room - 1);
    }
    // The catalogue button k (1 to 6) of the room scene the movie stands on.
    void tapCatalogue(int k)
    {
        const int room = frame() - kFirstRoomFrame + 1;
        tapNamed(frame(), "b" + std::to_string(room) + std::to_string(k));
    }

    tolvane::StageObject* stage() { return document->get_stage(); }
    int32_t stageChildren() { return stage()->get_numChildren(); }
    // The stage's children above the document: the pieces, bottom first.
    std::vector<tolvane::MovieClipObject*> pieces()
    {
        std::vector<tolvane::MovieClipObject*> out;
        tolvane::catchRaise(core, [&] {
            for (int32_t k = 1; k < stageChildren(); ++k)
                out.push_back(dynamic_cast<tolvane::MovieClipObject*>(stage()->childAt(k)));
        });
        return out;
    }
    std::vector<PiecePlace> piecePlaces()
    {
        std::vector<PiecePlace> out;
        for (tolvane::MovieClipObject* piece : pieces()) {
            if (!piece) {
                ADD_FAILURE() << "a child of the stage is no clip";
                continue;
            }
            out.push_back({piece->get_x(), piece->get_y()});
        }
        return out;
    }
    // The catalogue clip a piece shows (its fijacionropa), and the frame it stands on.
    tolvane::MovieClipObject* catalogueOf(tolvane::MovieClipObject* piece)
    {
        const tolvane::Atom child = piece->getSlotAtom(tolvane::aot::app::objetos::slot::fijacionropa - 1);
        return tolvane::isObjectAtom(child) && !tolvane::atomIsNull(child)
                   ? dynamic_cast<tolvane::MovieClipObject*>(tolvane::atomToObject(child))
                   : nullptr;
    }
    std::vector<int32_t> catalogueFrames()
    {
        std::vector<int32_t> out;
        for (tolvane::MovieClipObject* piece : pieces()) {
            tolvane::MovieClipObject* clip = piece ? catalogueOf(piece) : nullptr;
            out.push_back(clip ? clip->get_currentFrame() : -1);
        }
        return out;
    }
    // The stage's listeners of a type (bubble side, priority 0, the only one the application uses).
    uint32_t stageListeners(const char* type)
    {
        tolvane::ListenerTables* tables = stage()->listenerTables();
        if (!tables)
            return 0;
        const tolvane::ListenerScope scope{core, document->toplevel(), gc->sweepCount()};
        tolvane::ListenerNodeList* list =
            tables->getListenerList(scope, core->internConstantCString(type)->toAtom(), false, 0, false, false);
        return list ? list->count() : 0;
    }

    // The canvas drawn whole now.
    void redraw()
    {
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
    }
    // The probes of a screen that do not have their colour, as lines (at most eight).
    std::vector<std::string> wrongProbes(int32_t screenFrame)
    {
        std::vector<std::string> wrong;
        const Screen* screen = probes.screen(screenFrame);
        if (!screen) {
            wrong.push_back("no screen " + std::to_string(screenFrame));
            return wrong;
        }
        for (const Probe& p : screen->probes) {
            const uint32_t seen = canvas.canvas()->pixel32(p.x, p.y);
            if (seen != p.argb && wrong.size() < 8)
                wrong.push_back("(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") of " +
                                (p.owner.empty() ? "the screen" : p.owner) + ": " + hex(seen) + ", not " +
                                hex(p.argb));
        }
        return wrong;
    }
    // Whether a piece at its place shows its catalogue frame's probe colour.
    bool showsCatalogueFrame(const PiecePlace& place, int32_t catalogueFrame)
    {
        if (catalogueFrame < 1 || catalogueFrame > static_cast<int32_t>(probes.catalogue.size()))
            return false;
        const CatalogueProbe& p = probes.catalogue[static_cast<size_t>(catalogueFrame - 1)];
        return canvas.canvas()->pixel32(static_cast<int32_t>(place.x) + p.x, static_cast<int32_t>(place.y) + p.y) ==
               p.argb;
    }
    // The canvas as PNG bytes.
    std::vector<uint8_t> png() { return pngOf(canvas.canvas(), probes.width, probes.height); }

    static std::string hex(uint32_t argb)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (int shift = 28; shift >= 0; shift -= 4)
            out.push_back(digits[(argb >> shift) & 0xF]);
        return out;
    }

    ProbeFile probes;
    coreplayer_test::MovieCanvas canvas;
    ScriptPlayer* movie = nullptr;
    tolvane::MovieClipObject* document = nullptr;
};

// The same, the movie played to the title before each test.
class ScreensOnTitleTest : public ScreensMovieTest {
protected:
    void SetUp() override
    {
        ScreensMovieTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(playToTitle(), 299);
    }
};

}  // namespace application_test
