// A SimpleButton made by script, driven by the pointer through the core
// player: a built movie's document class draws one square in three colours
// into three Shapes and adds a SimpleButton of them. Played headless with
// each tick's screen step drawing into a memory canvas, pointer events
// handed to the player's mouse input switch the button's shown state: the
// up, over and down squares' pixels follow the pointer's moves, presses and
// releases, and the button's mouse listeners hear one press and one click.
#include "tests/player/core/CanvasMovieTest.h"

#include "corescriptbutton.ids.h"

#include "api/display/SimpleButtonObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/display/list/DisplayList.h"
#include "tests/api/events/TestListener.h"
#include "tests/player/core/scriptbuttonapp/ScriptButtonScene.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/core/MethodFrame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace script_button_pointer_movie_test {

namespace scene = script_button_scene;

constexpr int32_t kStageSide = 100;
constexpr int32_t kInside = 40;
constexpr int32_t kOutside = 90;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

std::vector<uint8_t> buttonMakerMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRect({0, kStageSide * 20, 0, kStageSide * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
    b.add(swftest::doAbc2(0, "corescriptbutton", stub));
    const swftest::AssetEntry entries[] = {{0, "ButtonMaker"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class ScriptButtonPointerMovieTest : public coreplayer_test::CanvasMovieTest {
protected:
    ScriptButtonPointerMovieTest()
        : CanvasMovieTest(&tolvane::aot::corescriptbutton::kAbcInfo, ZINTH_CORESCRIPTBUTTON_STUB, kStageSide)
    {
    }
    void TearDown() override
    {
        for (auto* l : m_listeners)
            tolvane::TestListener::behaviours().erase(l);
        m_listenerRoot.reset();
        CanvasMovieTest::TearDown();
    }
    void pointer(int kind, int32_t x, int32_t y)
    {
        player->CoreInputPart::processMouseEvent(player->mainDisplayList(), kind, x, y,
                                                 kind == CorePlayer::kMouseDown || kind == CorePlayer::kMouseUp,
                                                 nullptr);
    }
    // Records the types of the events of these types that reach the object.
    void listen(tolvane::ScriptObject* target, std::initializer_list<const char*> types)
    {
        auto* d = dynamic_cast<tolvane::EventDispatcherObject*>(target);
        ASSERT_NE(d, nullptr);
        m_behaviour = std::make_unique<tolvane::TestListener::Behaviour>([this](tolvane::EventObject* e) {
            heard.push_back(e ? std::to_string(e->get_eventPhase()) : "-");
        });
        tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(nullptr);
        auto* l = tolvane::TestListener::make(toplevel, m_behaviour.get());
        m_listenerRoot = std::make_unique<Krgc::GCRoot>(gc, &m_listener, sizeof m_listener);
        m_listener = l;
        m_listeners.push_back(l);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        for (const char* type : types)
            d->addEventListener(core->internConstantCString(type), l, false, 0, false);
    }

    std::vector<std::string> heard;

private:
    std::unique_ptr<tolvane::TestListener::Behaviour> m_behaviour;
    std::unique_ptr<Krgc::GCRoot> m_listenerRoot;
    void* m_listener = nullptr;
    std::vector<tolvane::TestListener*> m_listeners;
};

TEST_F(ScriptButtonPointerMovieTest, ThePointerSwitchesTheShownStateOfAButtonMadeByScript)
{
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), buttonMakerMovie(stub));
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(tickUntilDocumentClass(movie)) << trace->text;
    SObject* root = movie->rootNode();
    SObject* buttonNode = root ? root->firstChild.value() : nullptr;
    ASSERT_NE(buttonNode, nullptr) << "the document class added its button";
    auto* button = dynamic_cast<tolvane::SimpleButtonObject*>(buttonNode->getScriptObject());
    ASSERT_NE(button, nullptr);
    listen(button, {"mouseDown", "click"});

    struct Step {
        const char* what;
        int kind;  // 0: no pointer event before the tick
        int32_t x, y;
        uint32_t colour;
        int32_t state;
    };
    const Step steps[] = {
        {"nothing under the pointer", 0, 0, 0, scene::kUpColour, tolvane::SimpleButtonObject::kUp},
        {"a move onto it", CorePlayer::kMouseMove, kInside, kInside, scene::kOverColour,
         tolvane::SimpleButtonObject::kOver},
        {"a press", CorePlayer::kMouseDown, kInside, kInside, scene::kDownColour, tolvane::SimpleButtonObject::kDown},
        {"the release over it", CorePlayer::kMouseUp, kInside, kInside, scene::kOverColour,
         tolvane::SimpleButtonObject::kOver},
        {"a move off it", CorePlayer::kMouseMove, kOutside, kOutside, scene::kUpColour,
         tolvane::SimpleButtonObject::kUp},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.kind)
            pointer(step.kind, step.x, step.y);
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_NE(canvas(), nullptr);
        EXPECT_EQ(button->currentState(), step.state);
        EXPECT_EQ(hex(canvas()->pixel32(kInside, kInside)), hex(kOpaque | step.colour));
        EXPECT_EQ(hex(canvas()->pixel32(static_cast<int32_t>(scene::kSquareX) + 1,
                                        static_cast<int32_t>(scene::kSquareY) + 1)),
                  hex(kOpaque | step.colour));
        EXPECT_EQ(hex(canvas()->pixel32(kOutside, kOutside)), hex(kWhite));
    }
    // One press and one click, each heard at its target.
    EXPECT_EQ(heard, (std::vector<std::string>{"2", "2"})) << trace->text;
}

}  // namespace script_button_pointer_movie_test
