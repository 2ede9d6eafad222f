// The classic clip events of a placed clip on the core player: a built
// classic movie places a sprite whose placement carries clip actions, and
// each clip event queues the action code of exactly the records bound to
// it (16-bit event flags up to SWF 5, 32-bit after; a key-press record only
// for its key), on the given list or on the player's list for the event.
// A record whose size runs past the tag makes the player quit; a megabyte
// of records is scanned in bounded time. Also the classic NetConnection
// constructor.
#include "tests/player/core/CoreTest.h"

#include "player/classic/model/NativeCallInfo.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/actions/ActionList.h"
#include "player/display/node/SObject.h"
#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clip_actions_test {

constexpr uint16_t kClipSprite = 1;
constexpr uint32_t kLoad = 0x1;
constexpr uint32_t kEnterFrame = 0x2;
constexpr uint32_t kMouseMove = 0x8;
constexpr uint32_t kMouseDown = 0x10;
constexpr uint32_t kMouseUp = 0x20;
constexpr uint32_t kInitialize = 0x200;
constexpr uint32_t kKeyPress = 0x20000;
constexpr uint32_t kConstruct = 0x40000;
// The first byte of each record's action code tells the records apart.
constexpr uint8_t kFrameCode = 0x11;
constexpr uint8_t kEnterCode = 0x22;
constexpr uint8_t kMouseCode = 0x33;
constexpr uint8_t kConstructCode = 0x44;
constexpr uint8_t kInitializeCode = 0x55;

// A classic movie of that version whose first frame places sprite 1 at
// depth 1 with the CLIPACTIONS field given.
std::vector<uint8_t> clipMovie(uint8_t version, const std::vector<uint8_t>& clipActions)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(12 << 8);
    swftest::DefineSprite sprite;
    sprite.id = kClipSprite;
    sprite.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(sprite));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kClipSprite;
    place.name = "clip";
    place.clipActions = clipActions;
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

std::vector<uint8_t> code(uint8_t marker)
{
    return {marker, 0x00};
}

class ClipActionsTest : public CoreTest {
protected:
    // Loads the movie and answers the placed clip's timeline.
    ScriptThread* placedClip(uint8_t version, const std::vector<uint8_t>& clipActions)
    {
        // A player takes one root movie: each further movie gets a new one.
        if (!m_file.empty()) {
            releaseHeld();
            player.reset();
            player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        }
        m_file = clipMovie(version, clipActions);
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), m_file);
        SObject* root = movie ? movie->rootNode() : nullptr;
        SObject* clip = root ? root->firstChild.value() : nullptr;
        return clip ? clip->thread.value() : nullptr;
    }
    // The first code bytes of the list's entries, in order, each checked to
    // target the clip as a plain action block.
    static std::vector<int> markers(ActionList* list, ScriptThread* clip)
    {
        std::vector<int> seen;
        for (ActionListEntry* e = list ? list->head.value() : nullptr; e; e = e->next) {
            EXPECT_EQ(e->target.value(), clip);
            EXPECT_EQ(e->kind, ActionListEntry::kActionBlock);
            seen.push_back(e->actions ? e->actions[0] : -1);
        }
        return seen;
    }

private:
    std::vector<uint8_t> m_file;
};

TEST_F(ClipActionsTest, EachEventQueuesTheCodeOfTheRecordsBoundToIt)
{
    struct Row {
        const char* name;
        uint8_t version;
        uint32_t kind;
        int32_t keyCode;
        std::vector<int> queued;
    };
    const Row rows[] = {
            {"load, SWF 6", 6, kLoad, 0, {kFrameCode}},
            {"enter frame, SWF 6", 6, kEnterFrame, 0, {kFrameCode}},
            {"key press of its key", 6, kKeyPress, 13, {kEnterCode}},
            {"key press of another key", 6, kKeyPress, 14, {}},
            {"mouse down", 6, kMouseDown, 0, {kMouseCode}},
            {"construct", 6, kConstruct, 0, {kConstructCode}},
            {"an event without a record", 6, kMouseUp, 0, {}},
            {"two events at once", 6, kLoad | kMouseDown, 0, {kFrameCode, kMouseCode}},
            {"load, SWF 5", 5, kLoad, 0, {kFrameCode}},
            {"mouse down, SWF 5", 5, kMouseDown, 0, {kMouseCode}},
            {"mouse up, SWF 5", 5, kMouseUp, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SWF 5 event flags are 16 bits wide: no key-press or construct
        // records there.
        std::vector<swftest::ClipActionRecord> records = {{kLoad | kEnterFrame, std::nullopt, code(kFrameCode)},
                                                          {kMouseDown, std::nullopt, code(kMouseCode)}};
        if (row.version >= 6) {
            records.insert(records.begin() + 1, {kKeyPress, uint8_t{13}, code(kEnterCode)});
            records.push_back({kConstruct, std::nullopt, code(kConstructCode)});
        }
        ScriptThread* clip = placedClip(row.version, swftest::clipActions(records, row.version));
        ASSERT_NE(clip, nullptr);
        ScriptObject* object = clip->ensureScriptObject();
        ASSERT_NE(object, nullptr);
        ActionList* list = player->newActionList();
        ASSERT_NE(list, nullptr);
        const int result = player->dispatchClassicClipEvent(object, row.kind, row.keyCode, false, list);
        EXPECT_EQ(markers(list, clip), row.queued);
        EXPECT_EQ(result, row.queued.empty() ? 0 : 1);
        player->deleteActionList(list);
        EXPECT_FALSE(player->quitRequested());
    }
}

// Through the timeline's own dispatch: frame events reach the clip once
// between two EnterFrame events, mouse events every time.
TEST_F(ClipActionsTest, TheTimelineDeliversFrameEventsOncePerFrameAndMouseEventsEveryTime)
{
    const std::vector<swftest::ClipActionRecord> records = {{kLoad, std::nullopt, code(kFrameCode)},
                                                            {kEnterFrame, std::nullopt, code(kEnterCode)},
                                                            {kMouseDown, std::nullopt, code(kMouseCode)}};
    const struct {
        const char* what;
        std::vector<uint32_t> events;
        std::vector<int> queued;
    } runs[] = {
        {"EnterFrame twice", {kEnterFrame, kEnterFrame}, {kEnterCode, kEnterCode}},
        {"Load twice", {kLoad, kLoad}, {}},
        {"Load after an EnterFrame", {kEnterFrame, kLoad, kLoad}, {kEnterCode, kFrameCode}},
        {"MouseDown twice", {kMouseDown, kMouseDown}, {kMouseCode, kMouseCode}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        ScriptThread* clip = placedClip(6, swftest::clipActions(records, 6));
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(clip->ensureScriptObject(), nullptr);
        ActionList* list = player->newActionList();
        ASSERT_NE(list, nullptr);
        // The placement delivered Load already: a second Load waits for
        // the next EnterFrame.
        for (uint32_t event : run.events)
            clip->dispatchClipEvent(event, 0, false, false, list);
        // The clip-action code queued; the handler entries a Load also
        // queues are not clip actions.
        std::vector<int> queued;
        for (ActionListEntry* e = list->head.value(); e; e = e->next) {
            if (e->kind == ActionListEntry::kActionBlock)
                queued.push_back(e->actions ? e->actions[0] : -1);
        }
        EXPECT_EQ(queued, run.queued);
        player->deleteActionList(list);
    }
}

TEST_F(ClipActionsTest, WithoutAListTheEventGoesToThePlayersListForIt)
{
    const std::vector<swftest::ClipActionRecord> records = {{kInitialize, std::nullopt, code(kInitializeCode)},
                                                            {kMouseDown, std::nullopt, code(kMouseCode)}};
    ScriptThread* clip = placedClip(6, swftest::clipActions(records, 6));
    ASSERT_NE(clip, nullptr);
    ScriptObject* object = clip->ensureScriptObject();
    ASSERT_NE(object, nullptr);
    struct Row {
        const char* name;
        uint32_t kind;
        bool passOn;
        int list;
        int marker;
    };
    const Row rows[] = {
            {"initialize", kInitialize, false, DisplayPlayer::kClipInitialiseList, kInitializeCode},
            {"mouse down", kMouseDown, false, DisplayPlayer::kFrameActionList, kMouseCode},
            {"mouse down passed on", kMouseDown, true, DisplayPlayer::kDeferredActionList, kMouseCode},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < DisplayPlayer::kActionLists; ++i)
            player->actionList(i)->clear();
        EXPECT_EQ(player->dispatchClassicClipEvent(object, row.kind, 0, row.passOn, nullptr), 1);
        for (int i = 0; i < DisplayPlayer::kActionLists; ++i) {
            SCOPED_TRACE(i);
            const std::vector<int> expected = i == row.list ? std::vector<int>{row.marker} : std::vector<int>{};
            EXPECT_EQ(markers(player->actionList(i), clip), expected);
        }
    }
    // A classic object of no clip has no clip actions.
    EXPECT_EQ(player->dispatchClassicClipEvent(newHeldObject(), kMouseDown, 0, false, nullptr), 0);
    EXPECT_EQ(player->dispatchClassicClipEvent(nullptr, kMouseDown, 0, false, nullptr), 0);
}

// CLIPACTIONS written by hand: the reserved word, the union of the events,
// then records as given and the end flags (32-bit events).
std::vector<uint8_t> rawClipActions(uint32_t allEvents, const std::vector<uint8_t>& records)
{
    swftest::SwfBitWriter w;
    w.u16(0);
    w.u32(allEvents);
    w.bytes(records);
    w.u32(0);
    return w.take();
}

TEST_F(ClipActionsTest, ARecordRunningPastTheTagMakesThePlayerQuitAndQueuesNothingOfIt)
{
    struct Row {
        const char* name;
        uint32_t size;
        bool keyPress;
    };
    const Row rows[] = {
            {"size past the tag", 0x7FFFFFF0u, false},
            {"negative size", 0x80000000u, false},
            {"key press record without its key byte", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        player->setQuitRequested(false);
        swftest::SwfBitWriter w;
        w.u32(row.keyPress ? (kKeyPress | kMouseDown) : kMouseDown);
        w.u32(row.size);
        ScriptThread* clip = placedClip(6, rawClipActions(kMouseDown | kKeyPress, w.take()));
        ASSERT_NE(clip, nullptr);
        player->setQuitRequested(false);
        ActionList* list = player->newActionList();
        EXPECT_EQ(player->dispatchClassicClipEvent(clip->ensureScriptObject(), kMouseDown, 0, false, list), 0);
        EXPECT_EQ(list->count(), 0u);
        EXPECT_TRUE(player->quitRequested());
        player->deleteActionList(list);
    }
    player->setQuitRequested(false);
}

TEST_F(ClipActionsTest, AMegabyteOfRecordsIsScannedInBoundedTime)
{
    // The records lie one after another (the field has no nesting): 100,000
    // mouse-move records of 8 bytes of code, then one mouse-down record.
    constexpr int kRecords = 100000;
    swftest::SwfBitWriter w;
    const std::vector<uint8_t> filler(8, 0x00);
    for (int i = 0; i < kRecords; ++i) {
        w.u32(kMouseMove);
        w.u32(static_cast<uint32_t>(filler.size()));
        w.bytes(filler);
    }
    w.u32(kMouseDown);
    w.u32(2);
    w.bytes(code(kMouseCode));
    const std::vector<uint8_t> field = rawClipActions(kMouseMove | kMouseDown, w.take());
    ASSERT_GT(field.size(), 1000000u);
    ScriptThread* clip = placedClip(6, field);
    ASSERT_NE(clip, nullptr);
    ActionList* list = player->newActionList();
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(player->dispatchClassicClipEvent(clip->ensureScriptObject(), kMouseDown, 0, false, list), 1);
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_EQ(markers(list, clip), std::vector<int>{kMouseCode});
    EXPECT_LT(seconds, 5.0 * testsupport::kSanitizerSlowdown);
    EXPECT_FALSE(player->quitRequested());
    player->deleteActionList(list);
}

TEST_F(ClipActionsTest, TheClassicNetConnectionConstructorMarksItsObjectUnconnected)
{
    ClassicNativeHandler construct = player->netConnectionConstructor();
    ASSERT_NE(construct, nullptr);
    ScriptObject* object = newHeldObject();
    NativeCallInfo call{};
    call.player = player.get();
    call.isConstructor = 1;
    call.thisAtom = ScriptAtom::object(object);
    construct(&call);
    EXPECT_EQ(object->kind(), 15);
    ScriptVariable* connected = object->findVariableByCString("isConnected");
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->m_value.atom().word(), ScriptAtom::boolean(false).word());
    // Hidden, permanent and read-only: the script cannot change it.
    EXPECT_EQ(connected->getFlags() & 7, 7);
    ScriptVariable* type = object->findVariableByCString("contentType");
    ASSERT_NE(type, nullptr);
    char* text = player->atomToNewCString(type->m_value.atom());
    EXPECT_STREQ(text, "application/x-kcs");
    Krgc::systemFreeIfSet(text);
    // Called without an object it does nothing.
    NativeCallInfo bare{};
    bare.player = player.get();
    construct(&bare);
}

}  // namespace clip_actions_test
