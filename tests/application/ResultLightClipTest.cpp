// The result light (S_97 as semaforo) played headless under the tests' document class, which
// stands where the main timeline stands: the red run moves the check button out of view as
// gotoAndPlay(2) enters frame 2, and at frame 29 calls fsumafallos once and puts the button back
// at 259; the green run does the same from frame 31 and at frame 60 calls nextFrame when the
// level equals 4 (loosely: the string "4" too), fnivel otherwise; a light removed in the middle
// of a run calls nothing more and raises nothing: its stop frame finds it off the display list.
#include "tests/application/ApplicationMovieTest.h"

#include "api/toplevel/PlayerToplevel.h"

#include <gtest/gtest.h>

#include <string>

namespace application_test {

namespace host = tolvane::aot::apphost::HostTimeline::slot;

constexpr double kButtonShown = 259;
constexpr double kButtonHidden = -100;

class ResultLightClipTest : public ApplicationMovieTest {
protected:
    struct Calls {
        int32_t fallos;
        int32_t nivel;
        int32_t nextFrame;
        bool operator==(const Calls&) const = default;
    };
    Calls calls() { return {documentInt(host::fallosCalls), documentInt(host::nivelCalls), documentInt(host::nextFrameCalls)}; }
    double buttonY() { return clip("bcomprobar")->get_y(); }

    // Plays the light from the run's first frame to its last, checking every frame in between:
    // the button stays hidden and nothing is called before the last frame.
    void playRun(MovieClipObject* light, int32_t first, int32_t last)
    {
        const Calls before = calls();
        gotoFrame(light, first, true);
        EXPECT_EQ(light->get_currentFrame(), first);
        EXPECT_EQ(buttonY(), kButtonHidden) << "hidden before gotoAndPlay returns";
        for (int32_t frame = first + 1; frame < last; ++frame) {
            tick();
            ASSERT_EQ(light->get_currentFrame(), frame);
            ASSERT_EQ(buttonY(), kButtonHidden) << "frame " << frame;
            ASSERT_EQ(calls(), before) << "frame " << frame;
        }
        tick();
        EXPECT_EQ(light->get_currentFrame(), last);
    }
};

TEST_F(ResultLightClipTest, TheRedRunCountsOneFailureAtFrame29AndShowsTheButtonAgain)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    MovieClipObject* light = clip("semaforo");
    EXPECT_EQ(light->get_currentFrame(), 1);
    EXPECT_EQ(buttonY(), kButtonShown);
    playRun(light, 2, 29);
    EXPECT_EQ(calls(), (Calls{1, 0, 0}));
    EXPECT_EQ(buttonY(), kButtonShown);
    // The light rests on 29; nothing more is called.
    tick(40);
    EXPECT_EQ(light->get_currentFrame(), 29);
    EXPECT_EQ(calls(), (Calls{1, 0, 0}));
    // A second failed check counts a second failure.
    playRun(light, 2, 29);
    EXPECT_EQ(documentInt(host::fallosCalls), 2);
    EXPECT_EQ(trace->text, "");
}

TEST_F(ResultLightClipTest, TheGreenRunEndsWithTheNextLevelOrAfterTheLastWithTheNextFrame)
{
    // The level the main timeline holds, and the call the end of the run makes.
    const struct {
        const char* label;
        bool text;
        double level;
        Calls calls;
    } rows[] = {
        {"1", false, 1, {0, 1, 0}},   {"2", false, 2, {0, 1, 0}},   {"3", false, 3, {0, 1, 0}},
        {"4", false, 4, {0, 0, 1}},   {"\"4\"", true, 4, {0, 0, 1}}, {"4.5", false, 4.5, {0, 1, 0}},
        {"\"04\"", true, 0, {0, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("nivel ") + row.label);
        TearDown();
        SetUp();
        start();
        ASSERT_FALSE(HasFatalFailure());
        std::string label = row.label;
        const Atom level = row.text ? core->newStringFromUtf8CString(label.substr(1, label.size() - 2).c_str())->toAtom()
                                    : core->doubleToAtom(row.level);
        setDocumentSlot(host::nivel, level);
        MovieClipObject* light = clip("semaforo");
        playRun(light, 31, 60);
        EXPECT_EQ(calls(), row.calls);
        EXPECT_EQ(buttonY(), kButtonShown);
        tick(40);
        EXPECT_EQ(light->get_currentFrame(), 60);
        EXPECT_EQ(calls(), row.calls);
        EXPECT_EQ(trace->text, "");
    }
}

TEST_F(ResultLightClipTest, ALightRemovedDuringItsRunCallsNothing)
{
    for (const int32_t first : {2, 31}) {
        SCOPED_TRACE("run from " + std::to_string(first));
        TearDown();
        SetUp();
        start();
        ASSERT_FALSE(HasFatalFailure());
        setDocumentSlot(host::nivel, core->intToAtom(4));
        MovieClipObject* light = clip("semaforo");
        gotoFrame(light, first, true);
        tick(10);
        EXPECT_EQ(light->get_currentFrame(), first + 10);
        // The main timeline leaves the frame that holds the light, sent there from outside
        // script: its RemoveObject tag takes the light, and the document's semaforo is null.
        gotoFrame(document, 2, false);
        EXPECT_EQ(document->get_currentFrame(), 2);
        EXPECT_EQ(clip("semaforo"), nullptr);
        EXPECT_TRUE(tolvane::atomIsNull(documentSlot(host::semaforo)));
        EXPECT_EQ(light->node()->parent.value(), nullptr);
        tick(60);
        EXPECT_EQ(calls(), (Calls{0, 0, 0}));
        EXPECT_EQ(buttonY(), kButtonHidden);
        // The light, still held here, played on to its stop frame, whose script stopped it
        // and, off the display list, reached for nothing: no error, and it rests there.
        EXPECT_EQ(trace->text, "");
        EXPECT_EQ(light->get_currentFrame(), first == 2 ? 29 : 60);
        tick(30);
        EXPECT_EQ(light->get_currentFrame(), first == 2 ? 29 : 60);
        EXPECT_EQ(calls(), (Calls{0, 0, 0}));
    }
}

TEST_F(ResultLightClipTest, TheDocumentsDeclaredNamesAreFoundFromOutsideScript)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    auto* toplevel = tolvane::PlayerToplevel::of(document->toplevel());
    const struct {
        const char* name;
        uint32_t slot;
    } rows[] = {{"nivel", host::nivel}, {"fallosCalls", host::fallosCalls}, {"semaforo", host::semaforo}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Atom held = documentSlot(row.slot);
        Atom read = tolvane::kUndefinedAtom;
        const Raised got = run([&] { read = toplevel->getPublicProperty(document, row.name); });
        ASSERT_FALSE(got.raised) << got.text;
        EXPECT_EQ(read, held);
    }
    const Raised set = run([&] {
        toplevel->setPublicProperty(document, "nivel", core->intToAtom(3));
        toplevel->setPublicProperty(document, "semaforo", tolvane::kNullObjectAtom);
    });
    ASSERT_FALSE(set.raised) << set.text;
    EXPECT_EQ(documentInt(host::nivel), 3);
    EXPECT_TRUE(tolvane::atomIsNull(documentSlot(host::semaforo)));
    EXPECT_EQ(clip("semaforo"), nullptr);
}

}  // namespace application_test
