// The application's movie played in this process: the embedded movie as the root movie of a
// headless core player with the application's block installed, Math seeded before the
// player exists, on the manual clock (one frame period a tick), drawn by the software
// renderer into a memory canvas of the stage's size. Ticks are counted as the product counts
// them: the product's tick 0 launches and shows no movie, its tick 1 plays the movie's first
// frame; here tick t plays the t-th frame. A walkthrough's lines of a tick reach the player
// before the tick's frame through the view's pointer operations, as the product's stage view
// hands its touches on (down, move, up; a lift then moves the pointer nowhere).
#pragma once

#include "application/RootMovie.h"
#include "app.ids.h"
#include "api/display/MovieClipObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/frontend/FrontendScript.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/numbers/MathClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace walkthrough {

class InProcessRun : public coreplayer_test::BlockMovieTest {
public:
    // The stage, in pixels.
    static constexpr int32_t kWidth = 480;
    static constexpr int32_t kHeight = 320;
    // Where the player puts a lifted pointer (the product's "nowhere").
    static constexpr int32_t kNoPoint = 0x7FFFFFF;

    explicit InProcessRun(std::optional<uint32_t> seed) : BlockMovieTest(&tolvane::aot::app::kAbcInfo), m_seed(seed)
    {
    }
    void TestBody() override {}

    void SetUp() override
    {
        // Each Math class object seeds itself when it is made: before the player exists.
        tolvane::MathClass::setFixedSeed(m_seed);
        BlockMovieTest::SetUp();
        ASSERT_TRUE(canvas.attach(player.get(), globals, kWidth, kHeight));
        // The view holds the stage's size, as the product's stage view does: a script drag
        // follows the pointer inside it.
        stageView.width = kWidth;
        stageView.height = kHeight;
        player->setStageViewClient(&stageView);
        movie = coreplayer_test::loadRootMovie(player.get(), tolvane::aot::app::rootMovieSection());
        ASSERT_NE(movie, nullptr);
    }
    void TearDown() override
    {
        canvas.detach();
        player->setStageViewClient(nullptr);
        movie = nullptr;
        BlockMovieTest::TearDown();
        tolvane::MathClass::setFixedSeed(std::nullopt);
    }

    // The next tick: its lines (pointer lines only), then one frame.
    void playTick(std::span<const host::ScriptLine> lines)
    {
        ++m_tick;
        for (const host::ScriptLine& line : lines)
            deliver(line);
        coreplayer_test::tickOneFrame(player.get(), clock);
        canvas.list->refreshTree();
    }
    // Plays the script's ticks up to and including `last`.
    void playUntil(const host::FrontendScript& script, int64_t last)
    {
        while (m_tick < last)
            playTick(script.linesAt(m_tick + 1));
    }
    int64_t tick() const { return m_tick; }

    // The main timeline's frame, from 1.
    int32_t frame() const { return movie->m_currentFrame + 1; }
    // The canvas's pixel, 0xAARRGGBB.
    uint32_t pixel(int32_t x, int32_t y) { return canvas.canvas()->pixel32(x, y); }
    // The document class's object (null before it runs).
    tolvane::MovieClipObject* document()
    {
        SObject* root = movie ? movie->rootNode() : nullptr;
        return root ? dynamic_cast<tolvane::MovieClipObject*>(root->getScriptObject()) : nullptr;
    }

    // The main timeline's state, read through the machine as content reads it: a slot of the
    // document (the ids header's slot::x), a number, an object, a public property.
    tolvane::Atom slot(uint32_t id)
    {
        tolvane::MovieClipObject* doc = document();
        return doc ? doc->getSlotAtom(id - 1) : tolvane::kUndefinedAtom;
    }
    double number(uint32_t id) { return core->atomToNumber(slot(id)); }
    tolvane::ScriptObject* object(uint32_t id)
    {
        const tolvane::Atom value = slot(id);
        return tolvane::isObjectAtom(value) && !tolvane::atomIsNull(value) ? tolvane::atomToObject(value) : nullptr;
    }
    tolvane::MovieClipObject* clip(uint32_t id) { return dynamic_cast<tolvane::MovieClipObject*>(object(id)); }
    tolvane::Atom property(tolvane::ScriptObject* of, const char* name)
    {
        tolvane::Atom value = tolvane::kUndefinedAtom;
        if (of && document())
            tolvane::catchRaise(core, [&] {
                value = tolvane::PlayerToplevel::of(document()->toplevel())->getPublicProperty(of, name);
            });
        return value;
    }
    double x(uint32_t id) { return object(id) ? core->atomToNumber(property(object(id), "x")) : NAN; }
    double y(uint32_t id) { return object(id) ? core->atomToNumber(property(object(id), "y")) : NAN; }
    // Where a property of the document (a named object) stands; none when it holds no object.
    std::optional<std::pair<double, double>> placeOf(const std::string& name)
    {
        const tolvane::Atom value = property(document(), name.c_str());
        if (!tolvane::isObjectAtom(value) || tolvane::atomIsNull(value))
            return std::nullopt;
        tolvane::ScriptObject* of = tolvane::atomToObject(value);
        return std::pair{core->atomToNumber(property(of, "x")), core->atomToNumber(property(of, "y"))};
    }
    // The text a field of the document shows.
    std::string text(uint32_t fieldId)
    {
        tolvane::ScriptObject* field = object(fieldId);
        if (!field)
            return {};
        tolvane::StringUtf8Buffer buffer(core->atomToString(property(field, "text")));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    // What the console reported.
    std::string traceText() const { return trace ? trace->text : std::string(); }

    coreplayer_test::MovieCanvas canvas;
    coreplayer_test::SizedStageView stageView;
    ScriptPlayer* movie = nullptr;

private:
    void deliver(const host::ScriptLine& line)
    {
        DisplayList* list = player->mainDisplayList();
        coreplayer::View* view = list ? list->asView() : nullptr;
        ASSERT_NE(view, nullptr);
        const auto x = static_cast<int32_t>(line.x);
        const auto y = static_cast<int32_t>(line.y);
        switch (line.command) {
        case host::ScriptCommand::Tap:
            player->mouseDown(view, x, y, 0);
            lift(view, x, y);
            break;
        case host::ScriptCommand::Down: player->mouseDown(view, x, y, 0); break;
        case host::ScriptCommand::Move: player->mouseMove(view, x, y, false); break;
        case host::ScriptCommand::Up: lift(view, x, y); break;
        case host::ScriptCommand::Quit: break;
        default: ADD_FAILURE() << "line " << line.lineNumber << ": only pointer lines are played here";
        }
    }
    void lift(coreplayer::View* view, int32_t x, int32_t y)
    {
        player->mouseUp(view, x, y, 0);
        player->mouseMove(view, kNoPoint, kNoPoint, false);
    }

    std::optional<uint32_t> m_seed;
    int64_t m_tick = 0;
};

}  // namespace walkthrough
