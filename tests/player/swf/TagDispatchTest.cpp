// The tag dispatch and the frame loop: results at the end of the data, on a
// bad header and after a read outside a tag; which codes reach which
// handler, which are withheld, and what DoAction and the script-block tags
// leave behind.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTagWriter.h"

namespace {

using swftest::SwfTag;

// Written tags are installed as the data of a timeline, doTag or doFrameTags is called step by
// step, and the result, the read position, the frame number and the player's call log are checked.
// doTag gives 0 when it has handled a tag, 1 when the data runs out or imports are waited for, 2
// after End, and a negative value on failure. Installing does not itself set the frame number or
// the flags, so tests that reuse a timeline reset them by hand.
class TagDispatchTest : public DefinitionTagsTest {
protected:
    // Element k of the result is where the header of tag k starts, so starts[k + 1] is also the
    // end of tag k.
    std::vector<int32_t> install(ScriptThread* t, const std::vector<SwfTag>& tags)
    {
        return m_runner.install(t, tags);
    }

    // The movie's script object with a real security context (null table and
    // movie) whose ActionScript 3 flag is as3.
    void giveContext(bool as3)
    {
        // Comes first, because the script object is used below.
        ScriptThread::attachToPlayer(m, player.get());
        // Kept in the fixture so that a test can switch the ActionScript 3 flag later.
        context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, as3, false, nullptr, nullptr);
        m->m_scriptObject->setSecurityContext(context);
    }

    // doTag until it stops giving 0; the results in order.
    std::vector<int32_t> runAll(ScriptThread* t, int limit = 64)
    {
        std::vector<int32_t> results;
        // The limit ends the loop even if doTag goes on giving 0. Callers that pass 5 for five
        // tags read just those tags, without needing an End.
        for (int k = 0; k < limit; ++k) {
            results.push_back(t->doTag());
            if (results.back() != 0)
                break;
        }
        return results;
    }

    SecurityContext* context = nullptr;
};

TEST_F(TagDispatchTest, AShowFrameAtTheEndOfTheDataAndTheEndTag)
{
    install(m, {swftest::showFrame()});
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(m->m_currentFrame, 0);
    const int32_t at = m->m_pos;
    EXPECT_EQ(m->doTag(), 1) << "the next header has not arrived";
    EXPECT_EQ(m->m_pos, at) << "an incomplete tag is read again later";

    install(m, {swftest::showFrame(), swftest::end(), swftest::showFrame()});
    // The first part left the frame at 0. Back at -1, the next ShowFrame makes it 0 again.
    m->m_currentFrame = -1;
    EXPECT_EQ(m->doTag(), 0);
    // The call that reads End still gives 0 and sets the ended flag. The result 2 starts with the
    // call after it.
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_TRUE(m->m_flags & ScriptThread::kFlagEnded);
    const int32_t afterEnd = m->m_pos;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m->doTag(), 2);
    EXPECT_EQ(m->m_pos, afterEnd) << "nothing is read after End";
    // The ShowFrame behind End would have made this 1.
    EXPECT_EQ(m->m_currentFrame, 0);
}

TEST_F(TagDispatchTest, DoFrameTagsStopsAtTheTargetFrame)
{
    // A ShowFrame closes its frame, so the label "two", which stands after the first one, belongs
    // to frame 1.
    install(m, {swftest::showFrame(), swftest::frameLabel("two"), swftest::showFrame(), swftest::showFrame()});
    EXPECT_EQ(m->doFrameTags(1), 0);
    EXPECT_EQ(m->m_currentFrame, 1);
    ASSERT_NE(m->m_frameLabel, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(m->m_frameLabel), "two");
    EXPECT_EQ(m->doFrameTags(1), 0) << "already reached: nothing read";
    EXPECT_EQ(m->m_currentFrame, 1);
    // One ShowFrame is left. It moves the timeline to frame 2, and the next read finds no more
    // data.
    EXPECT_EQ(m->doFrameTags(5), 1) << "the data ends before frame 5";
    EXPECT_EQ(m->m_currentFrame, 2);
}

TEST_F(TagDispatchTest, UnassignedCodesAreSkippedToTheirEnd)
{
    for (const uint16_t code : {16, 24, 25, 77, 88, 92, 1021}) {
        // The call log grows over the whole test, so each code is checked from its own mark.
        const size_t mark = player->calls.size();
        m->m_currentFrame = -1;
        const auto starts = install(m, {swftest::makeTag(code, {1, 2, 3, 4, 5, 6, 7}), swftest::showFrame()});
        EXPECT_EQ(m->doTag(), 0) << code;
        // The 7 bytes of the body are passed over without being read as tags, and the reader
        // stands at the ShowFrame.
        EXPECT_EQ(m->m_pos, starts[1]) << code;
        EXPECT_EQ(m->m_currentFrame, -1) << code;
        EXPECT_FALSE(m->m_outOfRange) << code;
        EXPECT_EQ(callsSince(mark), std::vector<std::string>{}) << code;
        // The tag after the skipped one is dispatched as usual.
        EXPECT_EQ(m->doTag(), 0) << code;
        EXPECT_EQ(m->m_currentFrame, 0) << code;
    }
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(TagDispatchTest, BadHeaderAndReadsOutsideATagAskToQuit)
{
    // A long length with its top bit set.
    install(m, {swftest::makeTag(2, {}).withHeader(swftest::TagHeader::Long).withDeclaredLength(0x80000000u)});
    EXPECT_EQ(m->doTag(), -1);
    EXPECT_EQ(player->callsStartingWith("request quit").size(), 1u);
    EXPECT_TRUE(player->quitRequested());

    // A FreeCharacter of one byte reads its id past the tag; the tag after it
    // is still reached at its start, and every later tag gives -5.
    player->setQuitRequested(false);
    // A second movie is used so that the state left in m by the bad length plays no part here.
    ScriptPlayer* other = movie("other");
    other->m_movie = other;
    // The id takes two bytes and the body has one, so the read runs over the end of the tag.
    const auto starts = install(other, {swftest::makeTag(3, {7}), swftest::showFrame(), swftest::showFrame()});
    EXPECT_EQ(other->doTag(), ScriptThread::kLoadRefused);
    // The mark stays set, which is why the two well-formed ShowFrame tags below also give
    // kLoadRefused.
    EXPECT_TRUE(other->m_outOfRange);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(other->m_pos, starts[1]) << "left at the declared end";
    EXPECT_EQ(other->doTag(), ScriptThread::kLoadRefused);
    EXPECT_EQ(other->doTag(), ScriptThread::kLoadRefused);
    // Two ShowFrame tags take the frame from -1 to 1.
    EXPECT_EQ(other->m_currentFrame, 1) << "the frames were still dispatched";
}

TEST_F(TagDispatchTest, AHandlerThatStopsEarlyLeavesTheReaderAtTheTagEnd)
{
    // FreeCharacter reads two bytes of a ten-byte body; DefineSound with an
    // unknown format stops after its header.
    swftest::DefineSound unknown;
    unknown.id = 9;
    unknown.format = 15;
    unknown.data.assign(30, 0x55);
    const auto starts = install(m, {swftest::makeTag(3, std::vector<uint8_t>(10, 0)), swftest::defineSound(unknown),
                                    swftest::showFrame()});
    EXPECT_EQ(m->doTag(), 0);
    // The handler stopped 8 bytes before the end of the body. The dispatch moves the reader to the
    // declared end whatever the handler has read.
    EXPECT_EQ(m->m_pos, starts[1]);
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(m->m_pos, starts[2]);
    // The definition was given up before a character was entered under id 9, yet doTag gave 0 for
    // it.
    EXPECT_EQ(CharacterDictionary::find(m, 9), nullptr);
    EXPECT_FALSE(m->m_outOfRange);
}

TEST_F(TagDispatchTest, InternalAndPlainSoundDefinitionsReachTheSoundEntry)
{
    swftest::DefineSound sound;
    sound.data = mediatest::writeMp3Frames(mediatest::Mp3Frame{}, 2);
    // Two frames of 1152 samples each.
    sound.sampleCount = 2304;
    sound.id = 1;
    // Both tags carry the same sound. The ids differ so that both records can be looked up, and
    // the tag code alone decides the flag compared below.
    swftest::DefineSound internal = sound;
    internal.id = 2;
    install(m, {swftest::defineSound(sound), swftest::defineSoundInternal(internal)});
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(m->doTag(), 0);
    SCharacter* plain = CharacterDictionary::find(m, 1);
    SCharacter* made = CharacterDictionary::find(m, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(plain->u.sound.computeLength, 0) << "code 14: internal flag clear";
    EXPECT_EQ(made->u.sound.computeLength, 1) << "code 1022: internal flag set";
}

TEST_F(TagDispatchTest, DoActionIsQueuedAfterTheHookWithItsStreamOffset)
{
    const std::vector<uint8_t> actions = {0x07, 0x06, 0x00};
    giveContext(false);
    player->actionHook = true;
    // Stands for a timeline whose data begins 100 bytes into the stream, so that a position in the
    // block and an offset in the stream differ.
    m->m_baseOffset = 100;
    const auto starts = install(m, {swftest::doAction(actions), swftest::showFrame()});
    const size_t mark = player->calls.size();
    EXPECT_EQ(m->doTag(), 0);
    ASSERT_EQ(player->queuedActions.size(), 1u);
    const TestSwfPlayer::QueuedAction& queued = player->queuedActions[0];
    // The short header takes 2 bytes, so the body is at 0 + 2 and the queued offset is 102, as in
    // the log below.
    const int32_t body = starts[0] + 2;
    EXPECT_EQ(queued.offset, body + 100);
    EXPECT_EQ(queued.length, 3);
    EXPECT_EQ(queued.target, m);
    EXPECT_TRUE(std::equal(actions.begin(), actions.end(), queued.bytes));
    // The order matters as well as the content: the hook is called before the block is queued.
    const std::vector<std::string> expected = {"action hook movie", "queue action movie 102 3"};
    EXPECT_EQ(callsSince(mark), expected);

    // Skipping suppresses it; so does an ActionScript 3 context.
    player->queuedActions.clear();
    install(m, {swftest::doAction(actions)});
    // Set after the install and cleared again below, so that the second case depends on the
    // ActionScript 3 flag alone.
    m->m_flags |= ScriptThread::kFlagSkipping;
    EXPECT_EQ(m->doTag(), 0);
    m->m_flags &= ~ScriptThread::kFlagSkipping;
    context->setAS3(true);
    install(m, {swftest::doAction(actions)});
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_TRUE(player->queuedActions.empty());
}

TEST_F(TagDispatchTest, TheMainTimelineOfALevelMovieReadsDefinitionsOnly)
{
    const std::vector<uint8_t> actions = {0x07, 0x00};
    giveContext(false);
    // The last field says whether control tags take effect. They are withheld in the first row
    // alone: a level movie, not loaded as a streaming sound, on its main timeline. Changing one of
    // these three conditions lets them through again.
    struct Case {
        bool level;
        uint16_t loadFlags;
        bool sprite;
        bool controls;
    } cases[] = {
        {true, 0, false, false},
        {true, ScriptPlayer::kLoadAsStreamingSound, false, true},
        {true, 0, true, true},
        {false, 0, false, true},
    };
    for (const Case& c : cases) {
        m->m_isLevelMovie = c.level;
        m->m_loadFlags = c.loadFlags;
        // A sprite gets a timeline of its own inside the same movie, so its tags run although the
        // movie is a level movie.
        ScriptThread* t = c.sprite ? timeline("sprite", m) : m;
        t->m_currentFrame = -1;
        // The main timeline is used by several rows. With the flag left over from the row before,
        // doTag would give 2 at once and read nothing.
        t->m_flags &= ~ScriptThread::kFlagEnded;
        player->queuedActions.clear();
        install(t, {swftest::makeTag(3, {5, 0}), swftest::doAction(actions), swftest::showFrame(), swftest::end()});
        EXPECT_EQ(runAll(t).back(), 2);
        // A withheld ShowFrame does not count, so the frame stays at -1 even though the tags are
        // read through to End.
        EXPECT_EQ(t->m_currentFrame, c.controls ? 0 : -1) << c.level << c.loadFlags << c.sprite;
        EXPECT_EQ(player->queuedActions.size(), c.controls ? 1u : 0u) << c.level << c.loadFlags << c.sprite;
        EXPECT_TRUE(t->m_flags & ScriptThread::kFlagEnded) << "End is a definition";
    }
}

TEST_F(TagDispatchTest, TheKeptScriptBlockPositionIsTheFirstOfTheFrame)
{
    const std::vector<uint8_t> abc = {0x10, 0x00, 0x2E, 0x00};
    const std::vector<swftest::AssetEntry> none;
    // The script blocks are tags 1 and 3, both in front of the ShowFrame. The position to keep is
    // therefore starts[1], and the later block must not replace it.
    auto tags = std::vector<SwfTag>{swftest::frameLabel("x"), swftest::doAbc2(0, "a", abc), swftest::symbolClass(none),
                                    swftest::doAbc(abc), swftest::showFrame()};
    player->setRootMovie(m);
    auto starts = install(m, tags);
    runAll(m, 5);
    EXPECT_EQ(m->m_abcTagPos, starts[1]);

    // A movie hosted by classic content (a level other than the reserved
    // ones behind the root) keeps nothing.
    ScriptPlayer* level = movie("level");
    // Layer 3, linked behind the root, is what makes the root count as classic content for the
    // movie loaded next.
    level->m_layer = 3;
    m->m_nextLevelMovie = level;
    ScriptPlayer* loaded = movie("loaded");
    loaded->m_movie = loaded;
    install(loaded, tags);
    runAll(loaded, 5);
    // The tags are the same as before, so -1 comes from the host and not from the data.
    EXPECT_EQ(loaded->m_abcTagPos, -1);

    // A level movie keeps the position at the first block even though its
    // control tags are withheld.
    ScriptPlayer* levelMovie = movie("levelMovie");
    levelMovie->m_movie = levelMovie;
    levelMovie->m_isLevelMovie = 1;
    starts = install(levelMovie, tags);
    runAll(levelMovie, 5);
    EXPECT_EQ(levelMovie->m_abcTagPos, starts[1]);
}

TEST_F(TagDispatchTest, EnableDebugger2DecidesAnUndecidedDebuggerState)
{
    // A state of 2 is undecided and becomes 1 for an ActionScript 3 movie and 0 for another. The
    // states 0 and 1 stay as they are, even where the movie's own kind would have chosen the
    // other.
    struct Case {
        int before;
        bool as3;
        int after;
    } cases[] = {{2, true, 1}, {2, false, 0}, {0, true, 0}, {1, false, 1}};
    for (const Case& c : cases) {
        player->debuggerStateValue = c.before;
        m->m_isAS3 = c.as3;
        install(m, {swftest::enableDebugger2("digest"), swftest::showFrame()});
        m->m_currentFrame = -1;
        EXPECT_EQ(m->doTag(), 0);
        EXPECT_EQ(player->debuggerStateValue, c.after) << c.before << c.as3;
        EXPECT_EQ(m->m_currentFrame, -1) << "a definition: never a control tag";
    }
}

TEST_F(TagDispatchTest, ImportsReadyAndImportSources)
{
    EXPECT_TRUE(m->checkImportsReady()) << "no wait";
    install(m, {swftest::showFrame()});

    // The value is the level of the movie that the imports come from, and -1 means that nothing is
    // waited for.
    m->m_importWait = 4;
    m->m_importPending = 1;
    EXPECT_FALSE(m->checkImportsReady()) << "a sandbox decision is pending";
    EXPECT_EQ(m->doTag(), 1) << "no tag is read while imports wait";
    EXPECT_EQ(m->m_currentFrame, -1);

    m->m_importPending = 0;
    EXPECT_FALSE(m->checkImportsReady()) << "no movie at level 4";

    // A source that is not loaded yet; one that is loaded but itself waits.
    ScriptPlayer* source = movie("source");
    // The movie is now found at level 4, but its load is not complete, so the answer is still no.
    player->levels[4] = source;
    EXPECT_FALSE(m->checkImportsReady());
    EXPECT_FALSE(source->isImportSourceReady());
    source->m_loadComplete = 1;
    EXPECT_TRUE(source->isImportSourceReady());
    // A loaded source does not count as ready while it waits for imports of its own.
    source->m_importWait = 9;
    EXPECT_FALSE(source->isImportSourceReady());
    // A pending decision is enough to hold the source back, even with its own wait cleared to -1.
    source->m_importPending = 1;
    source->m_importWait = -1;
    EXPECT_FALSE(source->isImportSourceReady());

    // A movie loaded as a streaming sound reads its tags while it waits.
    m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    // The wait on level 4 is still in force and its source is not ready, so the load flag alone
    // lets the ShowFrame through.
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(m->m_currentFrame, 0);
}

} // namespace
