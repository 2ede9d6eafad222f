// Timeline control on the fake player's model display list: seeking both
// ways, the player's ticks with looping, go-to-and-stop and play, the frame
// label scans, measuring a tag stream, and the classic clip events.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using swftest::SwfTag;

// Timelines made of written tags are moved by seeks, ticks, jumps and clip events, and the outcome
// is read from the fake player's nodes, its queued actions and its text log of calls. SetUp
// prepares a movie that can be moved: a view with a root node, a header marked as read, its frames
// marked as loaded and three characters to place. Tests install tags first and usually seek to
// frame 0, which makes the root node, before they try anything else. The queue and the log keep
// growing, so tests clear the one or mark a place in the other before the step they check.
class TimelineControlTest : public DefinitionTagsTest {
protected:
    // The frames-loaded count of a movie whose whole file is present.
    static constexpr int32_t kWholeFile = 16000;

    void SetUp() override
    {
        // Runs first, because it creates the movie that the lines below fill in.
        DefinitionTagsTest::SetUp();
        view = player->newView();
        view->root = player->newNode();
        // The log shows named objects by name, so expected entries can be written as plain text
        // such as "context view".
        player->name(view->opaque(), "view");
        m->m_player = player.get();
        m->m_view = view->opaque();
        // Without this, seekFrame gives kTagWait and reads no tag.
        m->m_headerRead = 1;
        m->m_framesLoaded = kWholeFile;
        // The ids 1 to 3 can be placed without a definition tag, and the names show up in the
        // results of shown().
        for (const uint16_t id : {1, 2, 3}) {
            SCharacter* c = m->createCharacter(id);
            ASSERT_NE(c, nullptr);
            player->name(c, "char" + std::to_string(id));
        }
    }

    void install(ScriptThread* t, const std::vector<SwfTag>& tags) { m_runner.install(t, tags); }

    // The root node's children as (depth, character name).
    std::vector<std::string> shown(ScriptThread* t) const
    {
        std::vector<std::string> out;
        for (FakeNode* child : TestSwfPlayer::children(FakeNode::of(t->m_rootNode)))
            out.push_back(std::to_string(child->depth) + " " + player->nameOf(child->character));
        return out;
    }

    // The first byte of each queued DoAction block.
    std::vector<int> queuedFirstBytes() const
    {
        // The bytes are read from the installed block, which the runner keeps for the whole test.
        std::vector<int> out;
        for (const auto& action : player->queuedActions)
            out.push_back(action.bytes[0]);
        return out;
    }

    // The marker tells the blocks apart in the queue, so a test can see which frame's actions were
    // queued.
    static SwfTag action(uint8_t marker)
    {
        const std::vector<uint8_t> bytes{marker, 0};
        return swftest::doAction(bytes);
    }

    FakeView* view = nullptr;
};

TEST_F(TimelineControlTest, SeekingBackReplaysFromTheFirstTagAndKeepsNodes)
{
    swftest::DefineShape shape;
    shape.id = 40;
    // Six ShowFrame tags make frames 0 to 5. Frame 0 has char1 at depth 1 and char2 at depth 3,
    // frame 1 adds char3 at depth 2, and frame 2 removes depth 3. Seen from frame 5, going back to
    // frame 0 therefore has to keep one node, drop one and bring one back.
    install(m, {swftest::defineShape(shape), swftest::placeObject(1, 1), swftest::placeObject(2, 3), action(0x10),
                swftest::showFrame(),
                swftest::placeObject(3, 2), swftest::showFrame(), swftest::removeObject2(3), swftest::showFrame(),
                swftest::showFrame(), swftest::showFrame(), swftest::showFrame(), swftest::end()});
    ASSERT_EQ(m->seekFrame(5, false), 0);
    EXPECT_EQ(m->m_currentFrame, 5);
    EXPECT_EQ(shown(m), (std::vector<std::string>{"1 char1", "2 char3"}));
    // Remembered so that the rewind can be shown to reuse this very node, and not an equal new
    // one.
    FakeNode* keptNode = TestSwfPlayer::childAt(FakeNode::of(m->m_rootNode), 1);
    EXPECT_EQ(FakeNode::of(m->m_rootNode)->timeline, m) << "the root node is bound to the timeline";
    EXPECT_TRUE(m->m_flags & ScriptThread::kFlagOwnRootNode);

    const SCharacter* defined = CharacterDictionary::find(m, 40);
    ASSERT_NE(defined, nullptr);
    // Drops what the forward seek queued, so that the queue below holds the work of the rewind
    // alone.
    player->queuedActions.clear();
    // Going back means reading again from the first tag, so the shape definition and the
    // placements of frame 0 are met a second time.
    ASSERT_EQ(m->seekFrame(0, true), 0);
    EXPECT_EQ(CharacterDictionary::find(m, 40), defined) << "the definition met again makes no second record";
    // No second record has been chained behind the first one.
    EXPECT_EQ(defined->m_next, nullptr);
    EXPECT_EQ(m->m_currentFrame, 0);
    EXPECT_EQ(shown(m), (std::vector<std::string>{"1 char1", "3 char2"}));
    EXPECT_EQ(TestSwfPlayer::childAt(FakeNode::of(m->m_rootNode), 1), keptNode) << "placed again: same node";
    // char3 at depth 2 first appears in frame 1, so it is the node that has no place in frame 0.
    EXPECT_EQ(player->callsStartingWith("rebuild removed"), std::vector<std::string>{"rebuild removed 2"});
    EXPECT_EQ(queuedFirstBytes(), std::vector<int>{0x10}) << "frame 0 is the target";
    // The flag that holds back actions in passed frames must not outlast the seek, or later
    // DoAction tags would be dropped.
    EXPECT_FALSE(m->m_flags & ScriptThread::kFlagSkipping);

    const size_t mark = player->calls.size();
    EXPECT_EQ(m->seekFrame(0, true), 0) << "the current frame: nothing read";
    // The view's context is entered and left even when there is nothing to do, and no other call
    // is made in between.
    EXPECT_TRUE(callsSince(mark) == (std::vector<std::string>{"context view", "end context view"}));
}

TEST_F(TimelineControlTest, AForwardSeekQueuesOnlyTheTargetFramesActions)
{
    // The markers 0x10 to 0x13 stand for frames 0 to 3, so the queue shows directly which frames
    // had their actions run.
    install(m, {action(0x10), swftest::showFrame(), action(0x11), swftest::placeObject(1, 4), swftest::showFrame(),
                action(0x12), swftest::showFrame(), action(0x13), swftest::showFrame(), swftest::end()});
    ASSERT_EQ(m->seekFrame(0, false), 0);
    player->queuedActions.clear();
    // Frames 1 and 2 are passed over: their actions are dropped, but the object placed in frame 1
    // has to be there.
    ASSERT_EQ(m->seekFrame(3, true), 0);
    EXPECT_EQ(queuedFirstBytes(), std::vector<int>{0x13});
    EXPECT_EQ(shown(m), std::vector<std::string>{"4 char1"}) << "skipped frames still place";
    EXPECT_TRUE(player->callsStartingWith("rebuild").empty()) << "no rewind";
    // The movie has four frames, so the reader meets End on the way to frame 9.
    EXPECT_EQ(m->seekFrame(9, false), ScriptThread::kTagEnded) << "End before the target";
}

TEST_F(TimelineControlTest, TicksLoopAtTheEndOrStopOnTheLastFrame)
{
    struct Case {
        const char* what;
        int frames;
        bool loop;
        std::vector<int32_t> frameAfterTick;
        bool playingAtEnd;
    };
    // From frame 0, three looping frames give 1, 2, 0, 1. Without looping the timeline reaches 2,
    // stays there and stops playing. A single frame also stops, although its loop flag is set.
    const Case cases[] = {
        {"looping", 3, true, {1, 2, 0, 1}, true},
        {"not looping", 3, false, {1, 2, 2, 2}, false},
        {"one frame", 1, true, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SwfTag> tags;
        for (int k = 0; k < c.frames; ++k) {
            tags.push_back(swftest::frameLabel("f" + std::to_string(k)));
            tags.push_back(swftest::showFrame());
        }
        tags.push_back(swftest::end());
        // A new timeline for each row, so that no flag or position carries over from the row
        // before.
        ScriptPlayer* t = movie("timeline");
        t->m_movie = t;
        t->m_headerRead = 1;
        t->m_framesLoaded = kWholeFile;
        t->m_layer = 5;
        install(t, tags);
        ASSERT_EQ(t->seekFrame(0, false), 0);
        // The flag is cleared here and never set, so the looping rows rest on a new timeline
        // having it from the start.
        if (!c.loop)
            t->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagLoop);
        std::vector<int32_t> frames;
        for (size_t k = 0; k < c.frameAfterTick.size(); ++k) {
            t->advanceFrame(1, false);
            frames.push_back(t->m_currentFrame);
        }
        EXPECT_EQ(frames, c.frameAfterTick);
        EXPECT_EQ((t->m_flags & ScriptThread::kFlagPlaying) != 0, c.playingAtEnd);
        // Takes the object at this layer out of the view, so that the next row finds depth 5 free.
        player->removeObject(view->root->opaque(), 5);
    }
}

TEST_F(TimelineControlTest, HoldingGoingToAndPlaying)
{
    install(m, {swftest::showFrame(), swftest::frameLabel("two"), swftest::showFrame(), swftest::showFrame(),
                swftest::end()});
    // The installed tags carry no frame count, so it is set by hand to match the three ShowFrame
    // tags.
    m->m_frameCount = 3;
    ASSERT_EQ(m->seekFrame(0, false), 0);

    // The tick uses this flag up: the first one clears it and does not move, and the second one
    // advances.
    m->m_flags |= ScriptThread::kFlagSkipAdvance;
    m->advanceFrame(1, false);
    EXPECT_EQ(m->m_currentFrame, 0) << "just placed: held for one tick";
    EXPECT_FALSE(m->m_flags & ScriptThread::kFlagSkipAdvance);
    m->advanceFrame(1, false);
    EXPECT_EQ(m->m_currentFrame, 1);

    // Both calls count frames from 0. The label is found in frame 1, whatever its case, and adding
    // 1 gives frame 2, the last one.
    m->gotoFrameAndStop(m->findFrameLabel("TWO", 0, false) + 1);
    EXPECT_EQ(m->m_currentFrame, 2);
    EXPECT_FALSE(m->m_flags & ScriptThread::kFlagPlaying);
    m->advanceFrame(1, false);
    EXPECT_EQ(m->m_currentFrame, 2) << "stopped";
    // A negative frame is taken as the first one.
    m->gotoFrameAndStop(-4);
    EXPECT_EQ(m->m_currentFrame, 0);

    // Play with its argument true goes back to the start when the timeline stands on its last
    // frame and does not loop. From frame 1, tried below, it stays where it is.
    m->gotoFrameAndStop(2);
    m->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagLoop);
    m->play(true);
    EXPECT_EQ(m->m_currentFrame, 0) << "restart at the end";
    EXPECT_TRUE(m->m_flags & ScriptThread::kFlagPlaying);
    m->gotoFrameAndStop(1);
    m->play(true);
    EXPECT_EQ(m->m_currentFrame, 1) << "not at the end";

    // With this flag neither a tick nor a seek moves the timeline. The seek still gives 0, so its
    // result does not tell a caller that nothing happened.
    m->m_flags |= ScriptThread::kFlagUnloaded;
    m->advanceFrame(1, false);
    EXPECT_EQ(m->m_currentFrame, 1) << "frozen";
    EXPECT_EQ(m->seekFrame(2, false), 0);
    EXPECT_EQ(m->m_currentFrame, 1);
}

TEST_F(TimelineControlTest, FrameLabelScans)
{
    // "Intro" is in frame 1 and "intro" in frame 4. They differ in case alone, which lets the last
    // argument, the exact match, decide between them.
    install(m, {swftest::showFrame(), swftest::frameLabel("Intro"), swftest::showFrame(), swftest::showFrame(),
                swftest::showFrame(), swftest::frameLabel("intro"), swftest::showFrame(), swftest::end()});
    ASSERT_EQ(m->seekFrame(2, false), 0);
    // A scan reads through the same data as playback does, so position and frame have to be put
    // back for playback to go on.
    const int32_t pos = m->m_pos;
    EXPECT_EQ(m->findFrameLabel("intro", 0, false), 1);
    // The exact match passes over "Intro" in frame 1 and finds frame 4.
    EXPECT_EQ(m->findFrameLabel("intro", 0, true), 4);
    EXPECT_EQ(m->findFrameLabel("Intro", 3, false), 4) << "frame 1 lies before the first frame";
    // From frame 3 on there is just the lower-case label, which an exact search does not accept.
    EXPECT_EQ(m->findFrameLabel("Intro", 3, true), -1);
    EXPECT_EQ(m->findFrameLabel("outro", 0, false), -1);
    ASSERT_NE(m->getFrameLabel(1), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(m->getFrameLabel(1)), "Intro");
    EXPECT_EQ(m->getFrameLabel(0), nullptr);
    EXPECT_EQ(m->getFrameLabel(2), nullptr);
    // A frame past the end gives null, the same as a frame without a label.
    EXPECT_EQ(m->getFrameLabel(9), nullptr);
    EXPECT_EQ(m->m_pos, pos) << "the reader is where it was";
    EXPECT_EQ(m->m_currentFrame, 2);
}

TEST_F(TimelineControlTest, ALabelScanEndsQuietlyAtABadTagHeader)
{
    // Labels "a" (frame 0) and "b" (frame 1), then a tag whose long length
    // has its top bit set, then a label the scan never reaches.
    install(m, {swftest::frameLabel("a"), swftest::showFrame(), swftest::frameLabel("b"), swftest::showFrame(),
                swftest::makeTag(2, {}).withHeader(swftest::TagHeader::Long).withDeclaredLength(0x80000000u),
                swftest::frameLabel("c"), swftest::showFrame(), swftest::end()});
    const int32_t pos = m->m_pos;
    std::vector<std::pair<int32_t, std::string>> labels;
    m->forEachFrameLabel([&](int32_t frame, const char* name) {
        labels.emplace_back(frame, name);
        // With false the scan goes on to the next label, which is why both are collected.
        return false;
    });
    EXPECT_EQ(labels, (std::vector<std::pair<int32_t, std::string>>{{0, "a"}, {1, "b"}}));
    // The label "c" is in the data, but it lies behind the bad header, so the search gives the
    // same -1 as for an unknown name.
    EXPECT_EQ(m->findFrameLabel("c", 0, true), -1);
    EXPECT_FALSE(player->quitRequested()) << "a label query does not end the player";
    EXPECT_EQ(m->m_pos, pos) << "the reader is where it was";
}

TEST_F(TimelineControlTest, MeasuringATagStreamStaysInsideItsLength)
{
    // Two tags of 2 + 8 bytes fill the 20 bytes and leave no room for an End.
    swftest::SwfTagWriter w;
    w.write(swftest::makeTag(2, std::vector<uint8_t>(8, 0)));
    w.write(swftest::makeTag(3, std::vector<uint8_t>(8, 0)));
    const std::vector<uint8_t> twenty = w.take();
    ASSERT_EQ(twenty.size(), 20u);
    // Exactly 20 bytes: a walk past them would be caught under asan.
    auto exact = std::make_unique<uint8_t[]>(20);
    std::copy(twenty.begin(), twenty.end(), exact.get());
    // Without an End inside the length there is nothing to measure, so the result is 0.
    EXPECT_EQ(m->measureTagStream(exact.get(), 20), 0);

    swftest::SwfTagWriter ended;
    ended.write(swftest::makeTag(2, {1, 2, 3}));
    ended.write(swftest::end());
    ended.write(swftest::showFrame());
    const std::vector<uint8_t> withEnd = ended.take();
    // The first tag takes 2 + 3 bytes and End takes 2, which makes 7. The ShowFrame behind End is
    // not counted.
    EXPECT_EQ(m->measureTagStream(withEnd.data(), static_cast<int32_t>(withEnd.size())), 7);
    // End occupies bytes 5 and 6, so a length of 6 cuts its header in half.
    EXPECT_EQ(m->measureTagStream(withEnd.data(), 6), 0) << "the End lies beyond the length";
    EXPECT_FALSE(player->quitRequested());

    swftest::SwfTagWriter bad;
    bad.write(swftest::makeTag(2, {}).withHeader(swftest::TagHeader::Long).withDeclaredLength(0x80000000u));
    const std::vector<uint8_t> badBytes = bad.take();
    EXPECT_EQ(m->measureTagStream(badBytes.data(), static_cast<int32_t>(badBytes.size())), 0);
    // Here a bad header does ask the player to quit, unlike in the label scan above.
    EXPECT_TRUE(player->quitRequested());
}

TEST_F(TimelineControlTest, SeekResultsAndRootNames)
{
    // This timeline is given no movie, and the seek reports that before it does anything else.
    ScriptThread* orphan = timeline("orphan");
    EXPECT_EQ(orphan->seekFrame(0, false), ScriptThread::kLoadNoMovie);

    ScriptPlayer* noHeader = movie("no header");
    noHeader->m_movie = noHeader;
    EXPECT_EQ(noHeader->seekFrame(0, false), ScriptThread::kTagWait);

    // The player's busy value is passed on unchanged as the result of the seek and is also kept in
    // m_loadState.
    player->actionsBusy = 7;
    ScriptPlayer* busy = movie("busy");
    busy->m_movie = busy;
    busy->m_headerRead = 1;
    EXPECT_EQ(busy->seekFrame(0, false), 7);
    EXPECT_EQ(busy->m_loadState, 7);
    // Has to be reset, or the seeks below would give 7 as well.
    player->actionsBusy = 0;

    ScriptPlayer* level = movie("level");
    level->m_movie = level;
    level->m_headerRead = 1;
    level->m_isLevelMovie = 1;
    // The 0 means that there was nothing to do, and the missing root node below shows that no tag
    // was played.
    EXPECT_EQ(level->seekFrame(0, false), 0) << "a level movie's main timeline does not move";
    EXPECT_EQ(level->m_rootNode, nullptr);
    // The streaming flag lifts the standstill of a level movie. The seek then goes on and fails
    // for want of a root node.
    level->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    EXPECT_EQ(level->seekFrame(0, false), ScriptThread::kSeekNoRootNode) << "it makes no root node";

    std::vector<std::string> names;
    for (int k = 0; k < 2; ++k) {
        ScriptPlayer* as3 = movie("as3");
        as3->m_movie = as3;
        as3->m_headerRead = 1;
        as3->m_isAS3 = 1;
        // The two movies share one view, so they get different layers, 10 and 11.
        as3->m_layer = 10 + k;
        as3->m_view = view->opaque();
        install(as3, {swftest::showFrame(), swftest::end()});
        ASSERT_EQ(as3->seekFrame(0, false), 0);
        FakeNode* root = FakeNode::of(as3->m_rootNode);
        names.push_back(player->text(root->name));
        EXPECT_EQ(root->nodeFlags & 0x80000u, 0x80000u);
        EXPECT_EQ(root->character->m_type, SCharacter::kTimelineRoot);
        EXPECT_EQ(root->character->m_id, SCharacter::kIdTimelineRoot);
    }
    // The number goes up from one ActionScript 3 root to the next, so the two names differ
    // although the movies are set up alike.
    EXPECT_EQ(names, (std::vector<std::string>{"root1", "root2"}));
}

TEST_F(TimelineControlTest, ClipEvents)
{
    // There is a frame for _down and one for _over but none for _up, which the drag-out case below
    // relies on.
    install(m, {swftest::showFrame(), swftest::frameLabel("_down"), swftest::showFrame(), swftest::frameLabel("_over"),
                swftest::showFrame(), swftest::end()});
    ScriptThread::attachToPlayer(m, player.get());
    m->m_player = player.get();
    ASSERT_EQ(m->seekFrame(0, false), 0);
    // The log can then name the player's own list, which is used when the caller passes null.
    player->name(player->doActionList, "actions");

    // Load is always wanted: queued with its handler index (0) and the
    // whole-handler length, once per frame.
    EXPECT_EQ(m->dispatchClipEvent(0x1, 0, false, false, nullptr), 1);
    EXPECT_EQ(m->dispatchClipEvent(0x1, 0, false, false, nullptr), 0) << "once per frame";
    // The entry holds the list, the timeline, the handler index and the length, where 2147483647,
    // the largest int32_t, stands for the whole handler. There is one entry because the second
    // dispatch queued nothing.
    EXPECT_EQ(player->callsStartingWith("clip"), std::vector<std::string>{"clip actions movie 0 2147483647"});
    EXPECT_EQ(player->callsStartingWith("classic event"), std::vector<std::string>{"classic event 1 0"});
    m->dispatchClipEvent(0x2, 0, false, false, nullptr);
    // A list passed by the caller takes the place of the player's own. The log identifies it by
    // its address in hexadecimal, so the made-up value can be recognised.
    EXPECT_EQ(m->dispatchClipEvent(0x1, 0, false, false, reinterpret_cast<ActionList*>(0x5151)), 1)
        << "enter frame resets the delivered set";
    EXPECT_EQ(player->callsStartingWith("clip").back(), "clip 5151 movie 0 2147483647");

    // Button-like events go to their label frames.
    m->dispatchClipEvent(0x400, 0, false, false, nullptr);
    EXPECT_EQ(m->m_currentFrame, 1) << "press: _down";
    m->dispatchClipEvent(0x2000, 0, false, false, nullptr);
    EXPECT_EQ(m->m_currentFrame, 2) << "roll over: _over";
    // Starts a new set of delivered events, so that the drag-out is not held back by what came
    // before it.
    m->dispatchClipEvent(0x2, 0, false, false, nullptr);
    m->dispatchClipEvent(0x10000, 0, true, false, nullptr);
    // A missing label leaves the timeline where it is.
    EXPECT_EQ(m->m_currentFrame, 2) << "drag out with the label flag: _up, which is missing";

    // Version 5 stops after the object dispatch.
    m->m_version = 5;
    // A value that the queueing path does not give here, so that a 3 below is known to come from
    // the object dispatch.
    player->classicEventResult = 3;
    m->dispatchClipEvent(0x2, 0, false, false, nullptr);
    const size_t queued = player->callsStartingWith("clip").size();
    EXPECT_EQ(m->dispatchClipEvent(0x1, 0, false, false, nullptr), 3);
    EXPECT_EQ(player->callsStartingWith("clip").size(), queued);

    // ActionScript 3: load and data only (enter frame is not delivered, so
    // the frame's set is emptied here).
    m->m_version = 10;
    m->m_isAS3 = 1;
    // Load was already tried above, so without this the last check could give 0 for being a
    // repeat.
    m->m_clipEvents = 0;
    const size_t classic = player->callsStartingWith("classic event").size();
    EXPECT_EQ(m->dispatchClipEvent(0x2, 0, false, false, nullptr), 0);
    EXPECT_EQ(m->dispatchClipEvent(0x400, 0, false, false, nullptr), 0);
    // The two refused events did not reach the classic object dispatch either.
    EXPECT_EQ(player->callsStartingWith("classic event").size(), classic);
    EXPECT_EQ(m->dispatchClipEvent(0x1, 0, false, false, nullptr), 1);
}

// Handlers set on the timeline's script object make their events wanted;
// key events go only to the timeline whose root node has the focus; the
// construct event runs at once on a list of its own.
TEST_F(TimelineControlTest, HandlersKeysAndTheConstructCall)
{
    install(m, {swftest::showFrame(), swftest::end()});
    ScriptThread::attachToPlayer(m, player.get());
    m->m_player = player.get();
    m->m_scriptObject->setSecurityContext(
        new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, false, false, nullptr, nullptr));
    ASSERT_EQ(m->seekFrame(0, false), 0);
    player->name(player->doActionList, "actions");

    // Load is queued without a handler, but enter frame is queued only when the script object has
    // one.
    EXPECT_EQ(m->dispatchClipEvent(0x2, 0, false, false, nullptr), 0) << "no onEnterFrame yet";
    EXPECT_EQ(m->queueClipEventCall(), false);
    EXPECT_EQ(player->callsStartingWith("delete list").size(), 1u) << "nothing queued: the list is deleted";

    // An integer is enough as a value here: the event becomes wanted because the name is defined,
    // and nothing is called.
    for (const char* handler : {"onEnterFrame", "onKeyDown", "onConstruct"})
        ASSERT_TRUE(m->m_scriptObject->setVariableByCString(handler, ScriptAtom::integer(1), 0));
    m->m_clipEvents = 0;
    EXPECT_EQ(m->dispatchClipEvent(0x2, 0, false, false, nullptr), 1);
    EXPECT_EQ(m->dispatchClipEvent(0x40, 65, false, false, nullptr), 0) << "the root node has no focus";
    // Empties the delivered set once more, so that the refused key event cannot be the reason for
    // a different result. The focus is then what has changed.
    m->m_clipEvents = 0;
    view->focus = FakeNode::of(m->m_rootNode);
    EXPECT_EQ(m->dispatchClipEvent(0x40, 65, false, false, nullptr), 1);
    // The handler index is the bit number of the event: 0x2 is bit 1 and 0x40 is bit 6.
    EXPECT_EQ(player->callsStartingWith("clip"),
              (std::vector<std::string>{"clip actions movie 1 2147483647", "clip actions movie 6 2147483647"}));

    // Construct does not wait in the player's list. A list of its own is made, filled, run and
    // deleted within this call.
    EXPECT_TRUE(m->queueClipEventCall());
    EXPECT_EQ(player->callsStartingWith("clip").back(), "clip ca11 movie 18 2147483647");
    EXPECT_EQ(player->callsStartingWith("run list"), std::vector<std::string>{"run list ca11"});
    // Neither the list that was run nor the empty one deleted earlier is still held.
    EXPECT_EQ(player->liveCallLists, 0);
}

TEST_F(TimelineControlTest, PlayAndStopReachThePlayableVideosUnderTheRoot)
{
    // Three streams that differ in one point each: one can play, one has codec 0 and one has no
    // frames. They are placed at depths 1 to 3, so the state lists below follow this order.
    swftest::DefineVideoStream stream;
    stream.id = 20;
    stream.numFrames = 2;
    swftest::DefineVideoStream noCodec = stream;
    noCodec.id = 21;
    noCodec.codecId = 0;
    swftest::DefineVideoStream noFrames = stream;
    noFrames.id = 22;
    noFrames.numFrames = 0;
    install(m, {swftest::defineVideoStream(stream), swftest::defineVideoStream(noCodec),
                swftest::defineVideoStream(noFrames), swftest::placeObject(20, 1), swftest::placeObject(21, 2),
                swftest::placeObject(22, 3), swftest::showFrame(), swftest::end()});
    ASSERT_EQ(m->seekFrame(0, false), 0);
    FakeNode* root = FakeNode::of(m->m_rootNode);
    // Uses the playable stream, so if its state stays 0 the reason is its place in the tree and
    // not its data.
    FakeNode* grandchild = player->newNode(TestSwfPlayer::childAt(root, 1), CharacterDictionary::find(m, 20));
    // A state of 0 means never touched, 1 playing and 2 paused.
    const auto states = [&] {
        std::vector<int> out;
        for (FakeNode* child : TestSwfPlayer::children(root))
            out.push_back(child->videoState);
        return out;
    };
    m->stopPlaying();
    EXPECT_EQ(states(), (std::vector<int>{2, 0, 0})) << "paused; the others cannot play";
    m->play(false);
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(grandchild->videoState, 0) << "direct children only";
    // The timeline has one frame, so this tick runs into End and stops it, and the stop reaches
    // the video too.
    m->advanceFrame(1, false);
    EXPECT_EQ(states(), (std::vector<int>{2, 0, 0})) << "the End pauses them";
}

} // namespace
