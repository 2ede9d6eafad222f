// The real-use input test: a built application (a document class that adds
// two button sprites, "one" and "two", and a text field placed by the
// timeline) played headless by the core player on a 100 x 100 pixel stage.
// An input script of taps, clicks, pans and Tab keys is replayed between
// ticks of the manual clock; the document class's listeners trace every
// pointer, touch, gesture and focus event that reaches the buttons or the
// field as "type target". The
// trace is compared with the log the input rules give, and two runs give
// the same log.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "coreinput.ids.h"

#include "player/core/input/DisplayListFocus.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/SCharacter.h"
#include "tests/support/coreplayer/InputScript.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace input_application_test {

using coreplayer_test::InputRow;
using coreplayer_test::InputScript;

constexpr int32_t kStagePixels = 100;
constexpr uint16_t kFieldId = 1;
// The buttons the document class adds (pixels; 20 x 20 each) and the field
// the timeline places.
struct Place {
    const char* name;
    int32_t x, y;
};
constexpr Place kOne{"one", 10, 10};
constexpr Place kTwo{"two", 50, 10};
constexpr Place kField{"field", 10, 50};
// Gesture phase bits.
constexpr int32_t kPanBegin = 2;
constexpr int32_t kPanUpdate = 1;

std::vector<uint8_t> inputMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(20 << 8);
    b.frameRect({0, kStagePixels * 20, 0, kStagePixels * 20, {}});
    b.add(swftest::fileAttributes());
    swftest::DefineEditText text;
    text.id = kFieldId;
    text.bounds = {0, 60 * 20, 0, 20 * 20, {}};
    text.border = true;
    b.add(swftest::defineEditText(text));
    swftest::PlaceObject2 field;
    field.depth = 1;
    field.characterId = kFieldId;
    field.matrix = swftest::Matrix::translation(kField.x * 20, kField.y * 20);
    field.name = kField.name;
    b.add(swftest::placeObject2(field));
    b.add(swftest::doAbc2(0, "coreinput", stub));
    const swftest::AssetEntry entries[] = {{0, "InputApp"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The script's steps and the lines each one gives by the input rules.
enum class Step { Tap, Click, Pan, Tab, ShiftTab };
struct Action {
    Step step;
    const Place* at;  // the place tapped or clicked; where a pan begins
    const Place* to = nullptr;  // where a pan continues
};

// The node that takes the focus after a Tab (forwards or backwards) from
// the current one: the tab stops in reading order (rows of twice the top,
// then a third of the left): one, two, then the field below them.
const Place* nextStop(const Place* current, bool backwards)
{
    static const Place* const kStops[] = {&kOne, &kTwo, &kField};
    constexpr int kCount = 3;
    int index = -1;
    for (int i = 0; i < kCount; ++i)
        index = kStops[i] == current ? i : index;
    if (index < 0)
        return backwards ? kStops[kCount - 1] : kStops[0];
    return kStops[(index + (backwards ? kCount - 1 : 1)) % kCount];
}

// The log expected. A tap: touchBegin, touchEnd and touchTap on the
// node under it (the touch began and ended there). A click: mouseDown,
// mouseUp and click. A pan: gesturePan with its begin phase on the node
// where it began, and its continuation there too, wherever it moved. A Tab: keyFocusChange offered from the focused node,
// then focusOut on the node that loses the focus and focusIn on the one
// that takes it. The placed field is an input field, so it is a tab stop
// of its own (below the buttons in reading order); it is a TextField object
// in the document class's display list, so its focus lines bubble up to
// the listeners like the buttons' lines do. No place is left out: with
// nothing focused a Tab or Shift+Tab gives no keyFocusChange or focusOut.
std::vector<std::string> expectedLog(const std::vector<Action>& actions)
{
    std::vector<std::string> log;
    const Place* focus = nullptr;
    auto line = [&](const char* type, const Place* p) {
        if (p)
            log.push_back(std::string(type) + " " + p->name);
    };
    for (const Action& a : actions) {
        switch (a.step) {
        case Step::Tap:
            for (const char* type : {"touchBegin", "touchEnd", "touchTap"})
                line(type, a.at);
            break;
        case Step::Click:
            for (const char* type : {"mouseDown", "mouseUp", "click"})
                line(type, a.at);
            break;
        case Step::Pan:
            line("gesturePan", a.at);
            line("gesturePan", a.at);
            break;
        case Step::Tab:
        case Step::ShiftTab: {
            const Place* next = nextStop(focus, a.step == Step::ShiftTab);
            line("keyFocusChange", focus);
            line("focusOut", focus);
            line("focusIn", next);
            focus = next;
            break;
        }
        }
    }
    return log;
}

// The script's rows for the actions, one action per tick, pointing at the
// centre of a place.
std::vector<InputRow> scriptRows(const std::vector<Action>& actions)
{
    std::vector<InputRow> rows;
    int32_t tick = 1;
    int32_t touchId = 1;
    for (const Action& a : actions) {
        const int32_t x = a.at ? a.at->x + 5 : 0;
        const int32_t y = a.at ? a.at->y + 5 : 0;
        switch (a.step) {
        case Step::Tap:
            rows.push_back({tick, InputScript::kTouchRow, x, y, touchId++,
                            CorePlayer::kTouchBegin | CorePlayer::kTouchEnd});
            break;
        case Step::Click:
            rows.push_back({tick, CorePlayer::kMouseMove, x, y, 0, 0});
            rows.push_back({tick, CorePlayer::kMouseDown, x, y, 0, 1});
            rows.push_back({tick, CorePlayer::kMouseUp, x, y, 0, 1});
            break;
        case Step::Pan:
            rows.push_back({tick, InputScript::kPanRow, x, y, 0, kPanBegin});
            rows.push_back({tick, InputScript::kPanRow, a.to->x + 5, a.to->y + 5, 1, kPanUpdate});
            break;
        case Step::Tab:
            rows.push_back({tick, InputScript::kTabKeyRow, 0, 0, 0, 0});
            break;
        case Step::ShiftTab:
            rows.push_back({tick, InputScript::kTabKeyRow, 0, 0, 0, InputScript::kShiftTab});
            break;
        }
        ++tick;
    }
    return rows;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class InputApplicationTest : public coreplayer_test::BlockMovieTest {
protected:
    InputApplicationTest() : BlockMovieTest(&tolvane::aot::coreinput::kAbcInfo) {}
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        stub = coreplayer_test::fileBytes(ZINTH_COREINPUT_STUB);
        ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
        list = player->mainDisplayList();
        state.pixelScale = 1;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, kStagePixels, kStagePixels);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
    }
    void TearDown() override
    {
        list->refreshTree();
        list->setDisplayContext(nullptr);
        list->renderState = nullptr;
        BlockMovieTest::TearDown();
    }

    // Plays the movie until its document class runs; the trace emptied.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(inputMovie(stub), movie));
        list->refreshTree();
        trace->text.clear();
    }
    // Replays the actions' rows with a tick of the player between ticks of
    // the script; the trace lines they gave.
    std::vector<std::string> run(const std::vector<Action>& actions)
    {
        const auto periodMs = static_cast<uint64_t>(std::ceil(player->framePeriodMs()));
        InputScript script(player.get(), clock, periodMs);
        script.onTick = [this] {
            CorePlayer::tick(player.get(), true);
            list->refreshTree();
        };
        const std::vector<InputRow> rows = scriptRows(actions);
        script.replay(rows);
        return linesOf(trace->text);
    }
    // The node at a place: the field by its kind, a button by the hit test
    // at its centre.
    SObject* nodeAt(const Place* p)
    {
        if (p != &kField)
            return list->hitTest(SPOINT{p->x + 5, p->y + 5}, 0);
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling) {
            if (n->kind == SCharacter::kEditText)
                return n;
        }
        return nullptr;
    }

    std::vector<uint8_t> stub;
    ScriptPlayer* movie = nullptr;
    DisplayList* list = nullptr;
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
};

const std::vector<Action> kSession = {
    {Step::Tap, &kOne},       {Step::Click, &kTwo},     {Step::Pan, &kTwo, &kOne}, {Step::Tab, nullptr},
    {Step::Tab, nullptr},     {Step::Tap, &kTwo},       {Step::Tab, nullptr},      {Step::Tab, nullptr},
    {Step::ShiftTab, nullptr}, {Step::Click, &kOne},    {Step::ShiftTab, nullptr}, {Step::Pan, &kOne, &kTwo},
};

TEST_F(InputApplicationTest, TapsClicksPansAndTabKeysGiveTheLogOfTheRules)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> got = run(kSession);
    const std::vector<std::string> expected = expectedLog(kSession);
    EXPECT_EQ(got, expected) << trace->text;
    // The focus ended where the tab order puts it.
    const Place* focus = nullptr;
    for (const Action& a : kSession) {
        if (a.step == Step::Tab || a.step == Step::ShiftTab)
            focus = nextStop(focus, a.step == Step::ShiftTab);
    }
    EXPECT_EQ(DisplayListFocus(player.get(), list).focusNode(), focus ? nodeAt(focus) : nullptr);
}

TEST_F(InputApplicationTest, TwoRunsOfTheScriptGiveTheSameLog)
{
    std::vector<std::string> logs[2];
    for (auto& log : logs) {
        TearDown();
        SetUp();
        start();
        ASSERT_FALSE(HasFatalFailure());
        log = run(kSession);
    }
    EXPECT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace input_application_test
