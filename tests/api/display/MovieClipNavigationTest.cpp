// The frame, label and scene rules of the MovieClip natives on real
// timelines: root movies built as SWF files, loaded into a headless player
// with its script core, navigated through MovieClipNavigation. Three
// timelines: labels in the tags only, a scene table with two scenes, and a
// scene table that holds no scenes (which must read as no table).
#include "api/display/MovieClipNavigation.h"
#include "tests/library/api/EventClassesFixture.h"

#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvane {
namespace movieclip_navigation_test {

// Only Scened changes the bytes of the movie. EmptyTable loads the same file as Plain, and load()
// then gives it a table by hand.
enum class Timeline { Plain, Scened, EmptyTable };

const char* describe(Timeline t)
{
    switch (t) {
    case Timeline::Plain: return "plain";
    case Timeline::Scened: return "scened";
    case Timeline::EmptyTable: return "empty table";
    }
    // Reached only for a value outside the three enumerators, since the switch returns for each of
    // them.
    return "?";
}

// The player's host, its calls counted, with a frame-label error switch the
// test sets and the id of each reported frame-script error.
class CountingHost final : public ClipNavigationHost {
public:
    // The core goes to both members: the player's host works with it, and this class reads the
    // pending exception from it.
    CountingHost(PlayerAvmCore* core, SObject* node, ScriptObject* clip) : m_core(core), m_player(core, node, clip) {}
    void executeQueued() override
    {
        // Counted before the call is passed on, so tests can compare the counter before and after
        // a navigation while the player's own pass still runs.
        ++queuedPasses;
        m_player.executeQueued();
    }
    // Answers from the field rather than from the player's host, so a test can turn label errors
    // on or off whatever version its movie has.
    bool frameLabelErrorsOn() override { return labelErrors; }
    void queueForFrameScripts() override
    {
        ++queued;
        m_player.queueForFrameScripts();
    }
    void reportFrameScriptError() override
    {
        // The id is taken from the exception record before the report is passed on. An absent
        // exception, or a thrown value that is not an ErrorObject, is recorded as -1 and so cannot
        // pass for a real error id.
        auto* error = m_core->exception ? dynamic_cast<ErrorObject*>(atomToObject(m_core->exception->atom)) : nullptr;
        reportedErrors.push_back(error ? error->errorID() : -1);
        m_player.reportFrameScriptError();
    }

    int queuedPasses = 0;
    int queued = 0;
    std::vector<int32_t> reportedErrors;
    bool labelErrors = true;

private:
    PlayerAvmCore* m_core;
    PlayerClipNavigationHost m_player;
};

// Eight frames. Frame labels (tags): "a" on frame index 1, "5x" on 2 and
// "b" on 5; the scened movie adds "a" on 6, and its table has scene "Intro"
// (frames 0-3) and "Main" (4-7) with the same labels.
std::vector<uint8_t> movieBytes(Timeline kind, uint8_t version)
{
    using namespace swftest;
    SwfMovieBuilder movie;
    movie.version(version);
    if (kind == Timeline::Scened) {
        // Only the first frame of a scene is given. "Intro" ends where "Main" starts, and "Main"
        // runs to the end of the movie.
        const Scene scenes[] = {{0, "Intro"}, {4, "Main"}};
        // These frames count from the start of the movie, not of the scene: "b" on 5 is the second
        // frame of "Main", which starts at 4.
        const FrameLabel labels[] = {{1, "a"}, {2, "5x"}, {5, "b"}, {6, "a"}};
        movie.add(defineSceneAndFrameLabelData(scenes, labels));
    }
    // The loop writes one showFrame for each frame, so the eight passes give the eight frames that
    // the tests expect from totalFrames().
    for (int frame = 0; frame < 8; ++frame) {
        const char* label = frame == 1 ? "a" : frame == 2 ? "5x" : frame == 5 ? "b" : nullptr;
        if (kind == Timeline::Scened && frame == 6)
            label = "a";
        // The label tag comes before the showFrame that closes the frame, which is what ties it to
        // this frame and not the next.
        if (label)
            movie.add(frameLabel(label));
        movie.add(showFrame());
    }
    movie.add(end());
    return movie.bytes();
}

// A function whose call runs a behaviour of the test (frame scripts are
// called with no arguments).
class ScriptFunction final : public FunctionObject {
public:
    using Behaviour = std::function<void()>;
    ScriptFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    // The behaviour is borrowed, not owned: the table keeps the raw pointer, so the caller must
    // keep the object alive for as long as the function can be called. The fixture's script() does
    // this.
    static ScriptFunction* make(Toplevel* toplevel, Behaviour* behaviour)
    {
        // The prototype of the Function class serves as model. The new object takes its vtable and
        // method environment from it and has it as delegate, so no compiled script method is
        // needed.
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<ScriptFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        // Keyed by the address of the object. The entry must go when the test ends, since the
        // table outlives the objects and a later function could get the same address.
        behaviours()[f] = behaviour;
        return f;
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        // argv[0] is the receiver and argc does not count it. A call that does pass arguments is
        // recorded as undefined, so a test comparing the receiver with its clip also checks that
        // none were passed.
        receivers().push_back(argc == 0 ? argv[0] : kUndefinedAtom);
        // Looked up with find, because operator[] would add a null behaviour for an unknown
        // function and the call would then go through it.
        const auto found = behaviours().find(this);
        if (found != behaviours().end())
            (*found->second)();
        return kUndefinedAtom;
    }
    static std::map<const ScriptFunction*, Behaviour*>& behaviours()
    {
        // One table serves the whole test program, which is why TearDown() clears it.
        static std::map<const ScriptFunction*, Behaviour*> table;
        return table;
    }
    // The receiver of every call, in order.
    static std::vector<Atom>& receivers()
    {
        static std::vector<Atom> calls;
        return calls;
    }
};

// The clip's state inside a collected object, as the clip object holds it.
struct StateHolder : Krgc::GCObject {
    // It holds the table of frame scripts, itself a collected object, so the state sits in an
    // object that the collector can trace.
    ClipNavigationState state;
};

class MovieClipNavigationTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the steps below use its collector and core. A fatal failure
        // there returns only from the base's SetUp(), hence the check that follows.
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The root covers the field m_holder itself and is registered while the field is still
        // null. The holder is therefore reachable as soon as the next line assigns it.
        m_holderRoot = std::make_unique<Krgc::GCRoot>(gc, &m_holder, sizeof m_holder);
        m_holder = new (gc) StateHolder();
        // No node and no clip are given: the tests using this host look at its counters, the
        // navigation state and the timeline.
        host = std::make_unique<CountingHost>(core, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The host and the root go while the base fixture is still up, since they were built on
        // its core and collector. Clearing the holder first drops the last reference the root
        // would show.
        host.reset();
        m_holder = nullptr;
        m_holderRoot.reset();
        // Must happen before the fixture is destroyed: m_behaviours owns what these entries point
        // to.
        ScriptFunction::behaviours().clear();
        ScriptFunction::receivers().clear();
        EventClassesFixture::TearDown();
    }

    ClipNavigationState& state() { return m_holder->state; }
    // The state belongs to the test and not to a movie, so a row that loads a new movie would
    // still see the scripts and pending frame of the row before. A pending frame of -1 means that
    // none is waiting.
    void resetState()
    {
        state().m_frameScripts = nullptr;
        state().m_pendingFrame = -1;
        state().m_pendingPlay = false;
        state().m_inFrameScript = false;
    }
    // A new Object, kept for the test.
    ScriptObject* plainObject()
    {
        ClassClosure* objects = toplevel->objectClass;
        // The class itself goes in as argv[0], the receiver slot, which the argument count of 0
        // leaves out.
        Atom argv[] = {objects->toAtom()};
        return keep(atomToObject(objects->construct(0, argv)));
    }
    // A frame script running the behaviour, kept for the test.
    ScriptFunction* script(ScriptFunction::Behaviour behaviour)
    {
        // Each behaviour has its own allocation, so its address stays the same when the vector
        // grows. The function table holds that address.
        m_behaviours.push_back(std::make_unique<ScriptFunction::Behaviour>(std::move(behaviour)));
        return keep(ScriptFunction::make(toplevel, m_behaviours.back().get()));
    }

    // The root movie of the kind, loaded and standing still on frameIndex.
    ScriptPlayer* load(Timeline kind, int32_t frameIndex, uint8_t version = 10)
    {
        // Kept in a member so that the bytes outlive this call. The next load() replaces them, so
        // a test should work only with the movie it loaded last.
        m_bytes = movieBytes(kind, version);
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), m_bytes);
        // Each movie of a test places its root at a depth of its own.
        movie->m_layer = m_loads++;
        // The first tick places the movie's root and shows its first frame.
        coreplayer_test::tickOneFrame(player.get(), clock);
        // The seek comes after the first tick, when the root has been placed. Stopping afterwards
        // gives the tests a known start: a playing flag seen later was set by the test or by the
        // navigation.
        EXPECT_EQ(movie->seekFrame(frameIndex, true), 0) << describe(kind);
        movie->stopPlaying();
        // The Plain bytes leave m_sceneData null, which is checked before the pointer is replaced.
        // The object put there has no scenes, so navigation has to look at its contents and not
        // just at the pointer.
        if (kind == Timeline::EmptyTable) {
            EXPECT_EQ(movie->m_sceneData, nullptr);
            movie->m_sceneData = new SceneAndFrameLabelData();
        }
        // Without this check, a scene table that was not read would show up only as wrong frame
        // numbers in the rows.
        if (kind == Timeline::Scened) {
            EXPECT_NE(movie->m_sceneData, nullptr) << "the scene data was read";
        }
        return movie;
    }
    // The result refers to the fixture's state and host. Two navigations made in one test
    // therefore share pending frames and counters, and a temporary one is enough for a single
    // call.
    MovieClipNavigation navigation(ScriptThread* timeline) { return {toplevel, timeline, state(), *host}; }

    // Reads the flag directly from the timeline, so the check does not depend on the navigation
    // code under test.
    static bool playing(const ScriptThread* t) { return t->m_flags & ScriptThread::kFlagPlaying; }

    std::string nameOf(ScriptObject* object) { return printed(read(object, "name")); }

    // The labels of a Scene as "name@frame" texts.
    std::vector<std::string> labelsOf(ScriptObject* scene)
    {
        std::vector<std::string> out;
        // If the property is not an array, the empty list that comes back fails the comparison
        // with the expected labels instead of crashing the test.
        auto* labels = dynamic_cast<ArrayObject*>(atomToObject(read(scene, "labels")));
        if (!labels)
            return out;
        for (uint32_t i = 0; i < labels->getLength(); ++i) {
            ScriptObject* label = atomToObject(labels->getUintProperty(i));
            // Frames are printed as scripts see them, counted from 1 within the scene: "b" on
            // index 5 in "Main" (start 4) becomes "b@2".
            out.push_back(nameOf(label) + "@" + printed(read(label, "frame")));
        }
        return out;
    }

    // Reads the property anew on each call, so a change made through one read shows here only if
    // the Scene returns the same array again.
    uint32_t labelCount(ScriptObject* scene)
    {
        auto* labels = dynamic_cast<ArrayObject*>(atomToObject(read(scene, "labels")));
        return labels ? labels->getLength() : 0;
    }

    std::unique_ptr<CountingHost> host;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_loads = 0;
    // The address of this field is what the root was given, so the holder must be reached through
    // it and replaced in place.
    StateHolder* m_holder = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_holderRoot;
    std::vector<std::unique_ptr<ScriptFunction::Behaviour>> m_behaviours;
};

// A frame argument of a test row.
using Frame = std::variant<int32_t, double, const char*>;

TEST_F(MovieClipNavigationTest, GotoResolvesNumbersLabelsAndScenes)
{
    // startIndex and expectedIndex count from 0, while a numeric frame counts from 1 as in a
    // script: frame 5 lands on index 4. An errorId of 0 means that the call must not raise.
    struct Row {
        const char* what;
        Timeline timeline;
        int32_t startIndex;
        Frame frame;
        const char* scene;
        int32_t expectedIndex;  // the frame the timeline stands on afterwards
        int32_t errorId = 0;
        bool labelErrors = true;
    };
    // A number resolves to scene start + frame - 1. In "Main" (start 4), frame "3" gives 4 + 3 - 1
    // = 6, and frame 2 of "Intro" gives 0 + 2 - 1 = 1. Text that reads as a whole number counts as
    // a number, and other values are looked up as labels. Rows with an error expect the start
    // index back, because a failed call must not move the timeline.
    const Row rows[] = {
        {"frame 1 without scenes", Timeline::Plain, 6, 1, nullptr, 0},
        {"frame 0 computes -1, which seeks 0", Timeline::Plain, 6, 0, nullptr, 0},
        {"integer 5", Timeline::Plain, 0, 5, nullptr, 4},
        {"text 5", Timeline::Plain, 0, "5", nullptr, 4},
        {"text 5 with spaces", Timeline::Plain, 0, " 5 ", nullptr, 4},
        {"text with a sign", Timeline::Plain, 0, "+3", nullptr, 2},
        {"number 3.0", Timeline::Plain, 0, 3.0, nullptr, 2},
        {"text 5x is a label", Timeline::Plain, 0, "5x", nullptr, 2},
        {"label from the tags", Timeline::Plain, 0, "b", nullptr, 5},
        {"labels match case-sensitively", Timeline::Plain, 0, "B", nullptr, 0, 2109},
        {"number 2.5 is a label", Timeline::Plain, 0, 2.5, nullptr, 0, 2109},
        {"missing label, switch off: frame 0", Timeline::Plain, 3, "nowhere", nullptr, 0, 0, false},
        {"scene name without a table", Timeline::Plain, 3, 1, "Intro", 3, 2108},
        {"frame 1 goes to the current scene's start", Timeline::Scened, 6, 1, nullptr, 4},
        {"frames count within the scene", Timeline::Scened, 6, "3", nullptr, 6},
        {"named scene", Timeline::Scened, 6, 2, "Intro", 1},
        {"scene names match case-sensitively", Timeline::Scened, 6, 1, "intro", 6, 2108},
        {"unknown scene", Timeline::Scened, 6, 1, "Outro", 6, 2108},
        {"label in the current scene", Timeline::Scened, 7, "a", nullptr, 6},
        {"same label in the named scene", Timeline::Scened, 7, "a", "Intro", 1},
        {"label of another scene", Timeline::Scened, 6, "5x", nullptr, 6, 2109},
        {"label of the named scene", Timeline::Scened, 6, "5x", "Intro", 2},
        {"label outside the named scene", Timeline::Scened, 0, "b", "Intro", 0, 2109},
        {"empty table: scene names still fail", Timeline::EmptyTable, 3, 1, "Intro", 3, 2108},
        {"empty table: numbers from frame 0", Timeline::EmptyTable, 6, 3, nullptr, 2},
        {"empty table: labels from the tags", Timeline::EmptyTable, 0, "b", nullptr, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(describe(row.timeline)) + ": " + row.what);
        ScriptPlayer* movie = load(row.timeline, row.startIndex);
        // Set for each row, since the host lives through the whole test and would otherwise keep
        // the switch of the row before.
        host->labelErrors = row.labelErrors;
        // The value keeps its script type: 5, 3.0 and "5" reach gotoFrame() as an integer, a
        // number and a string, so the conversion of each is tested.
        const Atom frame = std::visit(
            [&](auto value) -> Atom {
                using T = decltype(value);
                if constexpr (std::is_same_v<T, int32_t>)
                    return integer(value);
                else if constexpr (std::is_same_v<T, double>)
                    return num(value);
                else
                    return str(value);
            },
            row.frame);
        // Null stands for a call without a scene argument, which means the current scene. It
        // differs from a name that is not found, which raises 2108.
        String* scene = row.scene ? core->internConstantCString(row.scene) : nullptr;
        // Taken after load(), because the counter runs on from row to row and only the passes of
        // this one call matter.
        const int before = host->queuedPasses;
        const Raised r = raised([&] { navigation(movie).gotoFrame(frame, scene, false); });
        EXPECT_EQ(r.raised ? r.id : 0, row.errorId) << r.className;
        if (r.raised) {
            EXPECT_EQ(r.className, "ArgumentError");
        }
        EXPECT_EQ(movie->m_currentFrame, row.expectedIndex);
        // load() left the movie stopped and play is false here, so it must stand still after a
        // successful and a failed call alike.
        EXPECT_FALSE(playing(movie));
        EXPECT_EQ(host->queuedPasses - before, r.raised ? 0 : 1) << "version 10: the queued pass runs at once";
    }
}

TEST_F(MovieClipNavigationTest, ReadsFollowTheCurrentScene)
{
    // index is the position in the movie from 0, and currentFrame is the position in the scene
    // from 1. Index 7 of the scened movie gives 7 - 4 + 1 = 4 in scene 1.
    struct Row {
        Timeline timeline;
        int32_t index;
        int32_t currentFrame;
        int32_t sceneIndex;
        const char* currentLabel;  // null: none
        const char* frameLabel;
    };
    // The current label is the last one at or before the frame, even from an earlier scene: index
    // 4 in "Main" still gives "5x" from index 2. The frame label needs a label on that very frame,
    // so index 3 has none while index 5 has "b".
    const Row rows[] = {
        {Timeline::Plain, 0, 1, 0, nullptr, nullptr},
        {Timeline::Plain, 3, 4, 0, "5x", nullptr},
        {Timeline::Plain, 5, 6, 0, "b", "b"},
        {Timeline::Scened, 0, 1, 0, nullptr, nullptr},
        {Timeline::Scened, 3, 4, 0, "5x", nullptr},
        {Timeline::Scened, 4, 1, 1, "5x", nullptr},
        {Timeline::Scened, 7, 4, 1, "a", nullptr},
        {Timeline::EmptyTable, 6, 7, 0, "b", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(describe(row.timeline)) + " at " + std::to_string(row.index));
        ScriptPlayer* movie = load(row.timeline, row.index);
        const MovieClipNavigation nav = navigation(movie);
        EXPECT_EQ(nav.currentFrame(), row.currentFrame);
        EXPECT_EQ(nav.totalFrames(), 8) << "all scenes";
        EXPECT_EQ(nav.framesLoaded(), 8);
        EXPECT_EQ(nav.currentSceneIndex(), row.sceneIndex);
        // A null string prints as "null", so a missing label can be compared as text with the same
        // check.
        EXPECT_EQ(text(nav.currentLabel()), row.currentLabel ? row.currentLabel : "null");
        EXPECT_EQ(text(nav.currentFrameLabel()), row.frameLabel ? row.frameLabel : "null");
    }
}

TEST_F(MovieClipNavigationTest, ScenesAreBuiltAfreshWithSceneRelativeLabels)
{
    struct Row {
        Timeline timeline;
        std::vector<std::string> names;
        std::vector<int> frameCounts;
        std::vector<std::vector<std::string>> labels;
    };
    // Without a usable table, the movie reads as one scene with an empty name and all 8 frames.
    // With the table, labels are counted from their scene's start: "a" on index 6 in "Main" gives
    // 6 - 4 + 1 = 3.
    const Row rows[] = {
        {Timeline::Plain, {""}, {8}, {{"a@2", "5x@3", "b@6"}}},
        {Timeline::Scened, {"Intro", "Main"}, {4, 4}, {{"a@2", "5x@3"}, {"b@2", "a@3"}}},
        {Timeline::EmptyTable, {""}, {8}, {{"a@2", "5x@3", "b@6"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row.timeline));
        // Index 5 lies in "Main", so in the scened row the current scene read further down is the
        // second one.
        ScriptPlayer* movie = load(row.timeline, 5);
        const MovieClipNavigation nav = navigation(movie);
        ArrayObject* scenes = keep(nav.scenes());
        ASSERT_NE(scenes, nullptr);
        // Fatal on a mismatch, because the loop uses the same index for the expected names, counts
        // and labels.
        ASSERT_EQ(scenes->getLength(), row.names.size());
        for (uint32_t i = 0; i < scenes->getLength(); ++i) {
            ScriptObject* scene = atomToObject(scenes->getUintProperty(i));
            EXPECT_EQ(nameOf(scene), row.names[i]);
            EXPECT_EQ(printed(read(scene, "numFrames")), std::to_string(row.frameCounts[i]));
            EXPECT_EQ(labelsOf(scene), row.labels[i]);
        }
        // Indexes count from 0, so the number of scenes is the first one past the end. Both sides
        // of the range give null and no error.
        EXPECT_EQ(nav.makeScene(static_cast<int32_t>(row.names.size())), nullptr) << "no such scene";
        EXPECT_EQ(nav.makeScene(-1), nullptr);

        // A change to one Scene's labels shows in that Scene only.
        ScriptObject* current = keep(nav.currentScene());
        ScriptObject* again = keep(nav.currentScene());
        ASSERT_NE(current, again);
        auto* labels = dynamic_cast<ArrayObject*>(atomToObject(read(current, "labels")));
        ASSERT_NE(labels, nullptr);
        const uint32_t length = labels->getLength();
        // Writing at the index equal to the length appends one entry. The text is no real label,
        // which does not matter, as only the lengths are compared from here on.
        labels->setUintProperty(length, str("added"));
        EXPECT_EQ(labelCount(current), length + 1) << "the same array on every read";
        EXPECT_EQ(labelCount(again), length);
        EXPECT_EQ(labelCount(keep(nav.currentScene())), length) << "a later read builds a new Scene";
    }
}

TEST_F(MovieClipNavigationTest, FrameAndSceneStepsCrossScenesAndPlay)
{
    enum class Step { Next, Prev, NextScene, PrevScene };
    struct Row {
        const char* what;
        Timeline timeline;
        int32_t startIndex;
        Step step;
        int32_t expectedIndex;
        bool plays;
    };
    // Frame steps cross scene borders and leave the movie stopped, whereas scene steps go to a
    // scene's first frame and start playing. On the last scene, or with a movie that counts as one
    // scene, the next scene is the start of the current one: from index 6 back to 4, or from 5
    // back to 0.
    const Row rows[] = {
        {"next frame crosses into the next scene", Timeline::Scened, 3, Step::Next, 4, false},
        {"previous frame crosses back", Timeline::Scened, 4, Step::Prev, 3, false},
        {"previous frame on the first frame seeks 0", Timeline::Plain, 0, Step::Prev, 0, false},
        {"next scene", Timeline::Scened, 2, Step::NextScene, 4, true},
        {"next scene on the last scene plays its start", Timeline::Scened, 6, Step::NextScene, 4, true},
        {"previous scene", Timeline::Scened, 6, Step::PrevScene, 0, true},
        {"previous scene on the first scene", Timeline::Scened, 2, Step::PrevScene, 0, true},
        {"next scene without a table", Timeline::Plain, 5, Step::NextScene, 0, true},
        {"next scene on an empty table", Timeline::EmptyTable, 5, Step::NextScene, 0, true},
        {"previous scene on an empty table", Timeline::EmptyTable, 5, Step::PrevScene, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(describe(row.timeline)) + ": " + row.what);
        // The movie comes back stopped, so a playing flag after the step comes from the step
        // itself.
        ScriptPlayer* movie = load(row.timeline, row.startIndex);
        MovieClipNavigation nav = navigation(movie);
        switch (row.step) {
        case Step::Next: nav.nextFrame(); break;
        case Step::Prev: nav.prevFrame(); break;
        case Step::NextScene: nav.nextScene(); break;
        case Step::PrevScene: nav.prevScene(); break;
        }
        EXPECT_EQ(movie->m_currentFrame, row.expectedIndex);
        EXPECT_EQ(playing(movie), row.plays);
    }
}

TEST_F(MovieClipNavigationTest, NavigationInsideTheClipsFrameScriptWaitsForItsEnd)
{
    struct Row {
        const char* what;
        int32_t startIndex;
        bool startPlaying;
        std::vector<std::pair<Frame, bool>> requests;  // frame and play; int32_t -1: prevFrame
        int32_t expectedIndex;
        bool plays;
        int queuedPasses;
    };
    // The last request wins, with its play flag: 3 without play replaces "b" with play, and the
    // movie stops on index 2. A request that leads nowhere also replaces the one before it: after
    // 3 and then "nowhere" nothing is pending, so the movie stays on index 2 and no pass runs.
    // Outside a script, the same missing label would go to index 0.
    const Row rows[] = {
        {"two navigations keep the last", 0, false, {{5, false}, {"b", true}}, 5, true, 1},
        {"a stop after a play", 0, true, {{"b", true}, {3, false}}, 2, false, 1},
        {"previous frame on the first frame leaves frame and play state", 0, true, {{-1, false}}, 0, true, 0},
        {"a missing label leaves no navigation", 2, false, {{3, false}, {"nowhere", false}}, 2, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptPlayer* movie = load(Timeline::Plain, row.startIndex);
        // Set on the flags directly, since load() stops the movie and a play request would go
        // through the code under test.
        if (row.startPlaying)
            movie->m_flags |= ScriptThread::kFlagPlaying | ScriptThread::kFlagLoop;
        // The switch must be off for the row with the missing label, because the requests are not
        // wrapped in raised().
        host->labelErrors = false;
        resetState();
        // Stands in for a running script. No function is called here, which tests the waiting
        // apart from callFrameScript().
        state().m_inFrameScript = true;
        MovieClipNavigation nav = navigation(movie);
        const int before = host->queuedPasses;
        for (const auto& [frame, play] : row.requests) {
            // The type is checked before the value because std::get throws on the wrong
            // alternative. The play flag of a -1 entry is not used.
            if (std::holds_alternative<int32_t>(frame) && std::get<int32_t>(frame) == -1) {
                nav.prevFrame();
                continue;
            }
            // The rows hold integers and text only. A double in a new row would need a branch of
            // its own, since std::get<const char*> would throw on it.
            const Atom value = std::holds_alternative<int32_t>(frame) ? integer(std::get<int32_t>(frame))
                                                                        : str(std::get<const char*>(frame));
            nav.gotoFrame(value, nullptr, play);
        }
        EXPECT_EQ(movie->m_currentFrame, row.startIndex) << "nothing moves while the script runs";
        EXPECT_EQ(host->queuedPasses, before);
        // The flag must be cleared first: while it is set, the clip counts as inside its script
        // and navigation waits.
        state().m_inFrameScript = false;
        nav.runPendingFrameScript();
        EXPECT_EQ(movie->m_currentFrame, row.expectedIndex);
        EXPECT_EQ(playing(movie), row.plays);
        EXPECT_EQ(host->queuedPasses - before, row.queuedPasses);
        // The pending frame has been used up, so a second run would find nothing to do.
        EXPECT_EQ(state().m_pendingFrame, -1);
    }
}

TEST_F(MovieClipNavigationTest, OlderMoviesLeaveTheQueuedPassToTheNextFrame)
{
    for (const uint8_t version : {9, 10}) {
        SCOPED_TRACE(version);
        ScriptPlayer* movie = load(Timeline::Plain, 0, version);
        // Fatal if the version did not reach the player, as both passes of the loop would then
        // test the same rule.
        ASSERT_EQ(movie->getVersion(), version);
        const int before = host->queuedPasses;
        navigation(movie).gotoFrame(integer(3), nullptr, true);
        // The seek itself happens at once in both versions. Only the pass over the queued scripts
        // differs, as the count below shows.
        EXPECT_EQ(movie->m_currentFrame, 2);
        EXPECT_TRUE(playing(movie));
        EXPECT_EQ(host->queuedPasses - before, version >= 10 ? 1 : 0);
    }
}

TEST_F(MovieClipNavigationTest, AMissingLabelRaisesFromCompatibilityLevel2On)
{
    // SWF 10 content runs at compatibility level 1 (every switch off), SWF
    // 11 at level 2 (every switch on); the player's host reads the running
    // movie's record.
    for (const uint8_t version : {10, 11}) {
        SCOPED_TRACE(version);
        ScriptPlayer* movie = load(Timeline::Plain, 3, version);
        movie->getCompatibility();
        // The player's own host is used here, because CountingHost answers the label switch from a
        // field and would hide the rule being tested.
        PlayerClipNavigationHost playerHost(core, movie->rootNode(), nullptr);
        // Makes the movie the running code until the end of this pass of the loop. It has to stay
        // in scope for both the direct question to the host and the call to gotoFrame().
        MethodFrameGuard running(core, core->setCodeContextFields(movie, movie->m_domainEnv.value()));
        EXPECT_EQ(playerHost.frameLabelErrorsOn(), version >= 11);
        MovieClipNavigation nav(toplevel, movie, state(), playerHost);
        const Raised r = raised([&] { nav.gotoFrame(str("nowhere"), nullptr, false); });
        EXPECT_EQ(r.raised ? r.id : 0, version >= 11 ? 2109 : 0) << r.className;
        // When the error is raised the movie stays on index 3. When it is not, the missing label
        // leads to index 0.
        EXPECT_EQ(movie->m_currentFrame, version >= 11 ? 3 : 0);
    }
}

TEST_F(MovieClipNavigationTest, AClipWithoutATimelineAnswersAsAnEmptyOne)
{
    // Without a timeline, reads give frame 1 of 0 frames and null for label and scene, and
    // navigation does nothing at all.
    MovieClipNavigation nav = navigation(nullptr);
    EXPECT_EQ(nav.currentFrame(), 1);
    EXPECT_EQ(nav.totalFrames(), 0);
    EXPECT_EQ(nav.currentLabel(), nullptr);
    EXPECT_EQ(nav.currentScene(), nullptr);
    // Both calls share one check: an error from the first would skip the second, but it would fail
    // the test as well.
    const Raised r = raised([&] {
        nav.gotoFrame(integer(2), nullptr, true);
        nav.nextScene();
    });
    EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_EQ(host->queuedPasses, 0);
}

TEST_F(MovieClipNavigationTest, AddFrameScriptTakesPairs)
{
    // The clip stands on index 2, which the rows rely on. Frames in addFrameScript() count from 0,
    // so integer(2) means this frame, unlike in gotoFrame().
    ScriptPlayer* movie = load(Timeline::Plain, 2);
    MovieClipNavigation nav = navigation(movie);
    // Both objects are kept for the test, since the rows hold them as plain atoms in ordinary
    // vectors and use them up to the last row.
    ScriptFunction* f = script([] {});
    ScriptObject* notAFunction = plainObject();
    struct Row {
        const char* what;
        std::vector<Atom> args;
        int32_t errorId;
        std::vector<int32_t> framesWithScripts;  // among 0 to 3 after the call
        int queued;                              // the clip queued for this frame's pass
    };
    // An empty or odd argument list raises before anything is stored, so even the full pair in the
    // three-argument row leaves no script. Pairs are taken in order, so a null after a function on
    // the same frame removes it. Frames are converted to integers: "3" becomes 3 and 0.5 becomes
    // 0. Only a script for the frame the clip stands on queues the clip.
    const Row rows[] = {
        {"no argument", {}, 2001, {}, 0},
        {"one argument", {integer(1)}, 2001, {}, 0},
        {"three arguments", {integer(1), f->toAtom(), integer(2)}, 2001, {}, 0},
        {"a frame the clip does not stand on", {integer(1), f->toAtom()}, 0, {1}, 0},
        {"the frame the clip stands on", {integer(2), f->toAtom()}, 0, {2}, 1},
        {"frames as text and numbers", {str("3"), f->toAtom(), num(0.5), f->toAtom()}, 0, {0, 3}, 0},
        {"null removes, the later pair wins", {integer(1), f->toAtom(), integer(1), kNullObjectAtom}, 0, {}, 0},
        {"numbers and strings are no scripts", {integer(1), integer(4), integer(3), str("go")}, 0, {}, 0},
        {"any object counts", {integer(3), notAFunction->toAtom()}, 0, {3}, 0},
        {"frames below 0 are dropped", {integer(-1), f->toAtom()}, 0, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Movie and navigation are shared by the rows, so scripts of an earlier row would
        // otherwise be counted in this one.
        resetState();
        const int queuedBefore = host->queued;
        const Raised r = raised(
            [&] { nav.addFrameScript(static_cast<int32_t>(row.args.size()), row.args.data()); });
        EXPECT_EQ(r.raised ? r.id : 0, row.errorId) << r.className;
        if (r.raised) {
            EXPECT_EQ(r.className, "ArgumentError");
        }
        std::vector<int32_t> frames;
        // Starts at -1 to show that a negative frame is not stored under its own number either.
        for (int32_t frame = -1; frame <= 3; ++frame) {
            if (nav.hasFrameScript(frame))
                frames.push_back(frame);
        }
        EXPECT_EQ(frames, row.framesWithScripts);
        EXPECT_EQ(host->queued - queuedBefore, row.queued);
        // A script counts as current exactly in the row where the clip was queued, which ties the
        // two answers together.
        EXPECT_EQ(nav.hasCurrentFrameScript(), row.queued == 1);
    }
}

TEST_F(MovieClipNavigationTest, OneCallRegistersEveryFrameOfALongTimeline)
{
    // A constructor's single call: the catalogue clip's 120 frames, then a
    // second call over part of them (re-registered, removed, added).
    ScriptPlayer* movie = load(Timeline::Plain, 2);
    MovieClipNavigation nav = navigation(movie);
    resetState();
    std::vector<ScriptFunction*> scripts;
    std::vector<Atom> args;
    // The movie has just 8 frames, so this also shows that scripts are accepted for frames beyond
    // the end of the timeline.
    for (int32_t frame = 0; frame < 120; ++frame) {
        scripts.push_back(script([] {}));
        args.push_back(integer(frame));
        args.push_back(scripts.back()->toAtom());
    }
    nav.addFrameScript(static_cast<int32_t>(args.size()), args.data());
    // Compares the stored function itself, which hasFrameScript() cannot do. This would catch
    // scripts that end up under the wrong frame.
    for (int32_t frame = 0; frame < 120; ++frame)
        ASSERT_EQ(state().m_frameScripts->get(integer(frame)), scripts[frame]->toAtom()) << frame;
    EXPECT_FALSE(nav.hasFrameScript(120));

    ScriptFunction* other = script([] {});
    // Three pairs that each do something different: frame 5 gets another script, frame 6 loses its
    // own, and 200 is a new entry far past the others.
    const Atom again[] = {integer(5), other->toAtom(), integer(6), kNullObjectAtom, integer(200), other->toAtom()};
    nav.addFrameScript(static_cast<int32_t>(std::size(again)), again);
    for (int32_t frame = 0; frame < 120; ++frame) {
        // A removed script leaves its key in the table with a null value, so hasFrameScript() must
        // look at the value and not just at the presence of the key.
        const Atom expected = frame == 5 ? other->toAtom() : frame == 6 ? kNullObjectAtom : scripts[frame]->toAtom();
        ASSERT_EQ(state().m_frameScripts->get(integer(frame)), expected) << frame;
    }
    EXPECT_FALSE(nav.hasFrameScript(6));
    EXPECT_TRUE(nav.hasFrameScript(200));
}

TEST_F(MovieClipNavigationTest, FrameScriptsRunWithTheClipAndDeferItsNavigation)
{
    ScriptPlayer* movie = load(Timeline::Plain, 1);
    // Playing from the start, so that the stop asked for inside the script can be seen to wait
    // until the script has ended.
    movie->m_flags |= ScriptThread::kFlagPlaying;
    ScriptObject* clip = plainObject();
    MovieClipNavigation nav = navigation(movie);
    std::vector<bool> inScript;
    // The behaviour uses nav and inScript by reference, so both must still be alive whenever the
    // script is called.
    ScriptFunction* f = script([&] {
        // Records the flag while the script runs. The checks after the call then show that
        // callFrameScript() both set and cleared it.
        inScript.push_back(state().m_inFrameScript);
        nav.gotoFrame(integer(6), nullptr, false);
        nav.gotoFrame(str("5x"), nullptr, false);
    });
    const Atom args[] = {integer(1), f->toAtom()};
    nav.addFrameScript(2, args);
    const int passes = host->queuedPasses;
    nav.callFrameScript(1, clip);
    EXPECT_EQ(inScript, std::vector<bool>{true});
    EXPECT_FALSE(state().m_inFrameScript);
    // Fatal, since the next line reads the first entry.
    ASSERT_EQ(ScriptFunction::receivers().size(), 1u);
    EXPECT_EQ(ScriptFunction::receivers()[0], clip->toAtom());
    EXPECT_EQ(movie->m_currentFrame, 1) << "the seek waits for the script's end";
    EXPECT_TRUE(playing(movie));
    // The second request has replaced the first: "5x" is index 2, while frame 6 would have been
    // index 5.
    EXPECT_EQ(state().m_pendingFrame, 2);
    nav.runPendingFrameScript();
    EXPECT_EQ(movie->m_currentFrame, 2) << "the last request";
    EXPECT_FALSE(playing(movie));
    // Two requests but one seek and one pass, because only the request still pending at the end is
    // carried out.
    EXPECT_EQ(host->queuedPasses - passes, 1);

    // The count of receivers stays at the one from the call before, and the flag is not left set
    // on this path.
    nav.callFrameScript(3, clip);
    EXPECT_EQ(ScriptFunction::receivers().size(), 1u) << "a frame without a script calls nothing";
    EXPECT_FALSE(state().m_inFrameScript);
}

TEST_F(MovieClipNavigationTest, AThrowingFrameScriptStopsItsClipOnly)
{
    struct Row {
        const char* what;
        bool throws;
        bool function;
        int32_t reportedId;  // 0: nothing reported
    };
    // An object without a call is accepted by addFrameScript() and fails only when its frame runs,
    // with error 1006. The id 2109 is simply the one the throwing behaviour raises itself.
    const Row rows[] = {
        {"a script that returns", false, true, 0},
        {"a script that throws", true, true, 2109},
        {"an object that is no function", false, false, 1006},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptPlayer* movie = load(Timeline::Plain, 0);
        // The clip has to be playing, or a stop caused by the error could not be told from the
        // state after load().
        movie->m_flags |= ScriptThread::kFlagPlaying;
        resetState();
        host->reportedErrors.clear();
        MovieClipNavigation nav = navigation(movie);
        // The row's switch is copied into the behaviour, because the fixture keeps the behaviour
        // until the test ends and the row variable is gone by then.
        ScriptObject* value = row.function ? script([&, throws = row.throws] {
            if (throws)
                toplevel->throwArgumentErrorArgs1(2109, core->internConstantCString("x"));
        })
                                           : plainObject();
        const Atom args[] = {integer(0), value->toAtom()};
        nav.addFrameScript(2, args);
        // The stored value also serves as the clip, as this test does not look at the receiver.
        const Raised r = raised([&] { nav.callFrameScript(0, value); });
        EXPECT_FALSE(r.raised) << "the error does not reach the caller: " << r.className;
        // The flag must be cleared on the error path too. If it stayed set, later navigation of
        // this clip would keep waiting for a script that has already ended.
        EXPECT_FALSE(state().m_inFrameScript);
        // An error stops the clip, while a script that returns leaves it playing.
        EXPECT_EQ(playing(movie), row.reportedId == 0);
        // Comparing the whole list also shows that an error is reported once and not repeated.
        EXPECT_EQ(host->reportedErrors, row.reportedId ? std::vector<int32_t>{row.reportedId} : std::vector<int32_t>{});
    }
}

}  // namespace movieclip_navigation_test
}  // namespace tolvane
