// Button tracking: pointer moves and presses on buttons become the SWF
// button transitions, which show each state's children, queue the button's
// condition actions on the frame-action list, start its sounds, and keep
// the two pointers' records apart.
#include "DisplayTest.h"

#include "player/display/buttons/ButtonTrack.h"
#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfRecords.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstring>

namespace {

constexpr uint16_t kUpShape = 10;
constexpr uint16_t kOverShape = 11;
constexpr uint16_t kDownShape = 12;
constexpr uint8_t kUp = 0x1, kOver = 0x2, kDown = 0x4;

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// One button record: flags, id, depth 1, an empty matrix and (for
// DefineButton2) an empty colour transform.
void putRecord(std::vector<uint8_t>& out, uint8_t flags, uint16_t id, bool button2) {
    out.push_back(flags);
    putWord(out, id);
    putWord(out, 1);
    out.push_back(0);  // matrix: no scale, no rotation, 0 translate bits
    if (button2)
        out.push_back(0);  // colour transform: no terms
}

// The three state records of the test buttons.
void putStates(std::vector<uint8_t>& out, bool button2) {
    putRecord(out, kUp, kUpShape, button2);
    putRecord(out, kOver, kOverShape, button2);
    putRecord(out, kDown, kDownShape, button2);
    out.push_back(0);
}

// DefineButton2 data: a condition record per transition code, each with a
// one-byte action block holding marker + code, so the queued blocks name
// the button and the transition.
std::vector<uint8_t> button2Data(uint8_t marker) {
    std::vector<uint8_t> out;
    putWord(out, 0);
    putStates(out, true);
    const size_t offset = out.size();
    out[0] = static_cast<uint8_t>(offset);
    out[1] = static_cast<uint8_t>(offset >> 8);
    for (int code = 0; code < 9; ++code) {
        putWord(out, code == 8 ? 0 : 6);
        putWord(out, 1u << code);
        out.push_back(static_cast<uint8_t>(marker + code));
        out.push_back(0);
    }
    return out;
}

}  // namespace

class ButtonTrackingTest : public DisplayTest {
protected:
    // A button character of the movie, its data owned by the fixture.
    SCharacter* button(SObject* parent, uint16_t id, std::vector<uint8_t> data, uint8_t tagCode, uint8_t menu = 0) {
        SCharacter* c = character(parent, SCharacter::kButton, id);
        datas.push_back(std::make_unique<std::vector<uint8_t>>(std::move(data)));
        c->m_data = datas.back()->data();
        c->m_dataLength = static_cast<int32_t>(datas.back()->size());
        c->m_tagCode = tagCode;
        c->u.button.flags = menu;
        return c;
    }
    // A character entered in the movie's dictionary (the movie frees it).
    SCharacter* entered(SObject* parent, uint32_t type, uint16_t id) {
        ScriptThread* timeline = parent->thread;
        SCharacter* c = timeline->m_movie->createCharacter(id);
        EXPECT_NE(c, nullptr);
        c->m_type = type;
        return c;
    }
    // The movie's three state shapes.
    void shapes(SObject* parent) {
        for (uint16_t id : {kUpShape, kOverShape, kDownShape})
            entered(parent, SCharacter::kShape, id);
    }
    // A placed DefineButton2 whose action blocks start at marker.
    SObject* placeButton(SObject* parent, uint16_t id, int32_t depth, uint8_t marker, uint8_t menu = 0) {
        SObject* node = place(parent, button(parent, id, button2Data(marker), 34, menu), depth);
        EXPECT_NE(node, nullptr);
        return node;
    }
    // The first action bytes queued on the frame-action list since the last
    // call, taken off the list.
    std::vector<int> takeQueued() {
        std::vector<int> out;
        ActionList* frame = player->actionList(DisplayPlayer::kFrameActionList);
        for (ActionListEntry* e = frame->head; e; e = e->next)
            out.push_back(e->actions ? e->actions[0] : -1);
        frame->clear();
        return out;
    }
    // The character ids of a node's children.
    static std::vector<int> childIds(SObject* node) {
        std::vector<int> out;
        for (SObject* n = node->firstChild; n; n = n->nextSibling)
            out.push_back(n->character ? n->character->m_id : -1);
        return out;
    }
    static int visual(SObject* node) {
        return static_cast<int>((node->flags & SObject::ButtonState) >> SObject::kButtonStateShift);
    }

    std::vector<std::unique_ptr<std::vector<uint8_t>>> datas;
};

// The pointer sequences of the state machine, as the transitions each step
// queues (0x10 + code for button A, 0x20 + code for button B).
TEST_F(ButtonTrackingTest, PointerSequencesRunTheTransitionsInOrder) {
    struct Step {
        int target;  // 0 none, 1 A, 2 B
        bool pressed;
        std::vector<int> queued;
    };
    struct Case {
        const char* name;
        uint8_t menu;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"A straight onto B", 0, {{1, false, {0x10}}, {2, false, {0x11, 0x20}}, {0, false, {0x21}}}},
        {"press, drag off, release outside", 0,
         {{1, false, {0x10}}, {1, true, {0x12}}, {0, true, {0x14}}, {0, true, {}}, {0, false, {0x16}}}},
        {"drag back on before release", 0,
         {{1, false, {0x10}}, {1, true, {0x12}}, {0, true, {0x14}}, {1, true, {0x15}}, {1, false, {0x13}}}},
        {"pressed entry without menu tracking", 0, {{1, true, {}}, {0, false, {}}}},
        {"menu: pressed entry and drag off", 1, {{1, true, {0x17}}, {0, true, {0x18}}, {0, false, {}}}},
        {"menu: drag from A onto B", 1, {{1, false, {0x10}}, {1, true, {0x12}}, {2, true, {0x18, 0x27}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* parent = parentIn(8);
        shapes(parent);
        SObject* a = placeButton(parent, 1, 5, 0x10, c.menu);
        SObject* b = placeButton(parent, 2, 7, 0x20, c.menu);
        takeQueued();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            SObject* hit = s.target == 1 ? a : s.target == 2 ? b : nullptr;
            const bool ran = list->updateButtonTracking(hit, s.pressed, 2);
            EXPECT_EQ(ran, !s.queued.empty());
            EXPECT_EQ(takeQueued(), s.queued);
        }
        list->reset();
    }
}

// Each state shows its own records: 1 the up, 2 and 4 the over, 3 the down
// children, at the record depth plus the button's depth.
TEST_F(ButtonTrackingTest, StatesShowTheirChildren) {
    SObject* parent = parentIn(8);
    shapes(parent);
    SObject* a = placeButton(parent, 1, 5, 0x10);
    EXPECT_EQ(visual(a), 1);
    EXPECT_EQ(childIds(a), std::vector<int>{kUpShape});
    ASSERT_NE(a->firstChild.value(), nullptr);
    EXPECT_EQ(a->firstChild->depth, 1 + 5);
    struct Step {
        SObject* hit;
        bool pressed;
        int state;
        int child;
    };
    const Step steps[] = {
        {a, false, 2, kOverShape}, {a, true, 3, kDownShape},  {nullptr, true, 4, kOverShape},
        {a, true, 3, kDownShape},  {a, false, 2, kOverShape}, {nullptr, false, 1, kUpShape},
    };
    for (const Step& s : steps) {
        list->updateButtonTracking(s.hit, s.pressed, 2);
        EXPECT_EQ(visual(a), s.state);
        EXPECT_EQ(childIds(a), std::vector<int>{s.child}) << "state " << s.state;
        EXPECT_EQ(list->buttonTrack[0].state, s.state);
    }
    // Back at idle the record tracks nothing.
    EXPECT_EQ(list->buttonTrack[0].trackedNode(), nullptr);
    EXPECT_EQ(list->buttonTrack[0].character, nullptr);
}

// While the actions manager is busy a classic button keeps its children;
// a state record naming a missing character or the button itself is
// skipped.
TEST_F(ButtonTrackingTest, BusyManagerAndMissingCharacters) {
    SObject* parent = parentIn(8);
    entered(parent, SCharacter::kShape, kUpShape);  // no over or down shape
    SObject* a = placeButton(parent, 1, 5, 0x10);
    EXPECT_EQ(childIds(a), std::vector<int>{kUpShape});
    player->actionsBusy = 1;
    DisplayList::setButtonState(player.get(), a, 2, false);
    EXPECT_EQ(childIds(a), std::vector<int>{kUpShape});
    EXPECT_EQ(visual(a), 1);
    player->actionsBusy = 0;
    DisplayList::setButtonState(player.get(), a, 2, false);
    EXPECT_TRUE(childIds(a).empty());
    EXPECT_EQ(visual(a), 2);

    std::vector<uint8_t> self;
    putWord(self, 0);
    putRecord(self, kUp, 3, true);  // the button's own id
    self.push_back(0);
    SObject* own = place(parent, button(parent, 3, self, 34), 9);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(childIds(own).empty());
}

// A disabled button is shown idle and raises nothing; the follow-up call
// does not enter it.
TEST_F(ButtonTrackingTest, DisabledButtonShowsIdleAndRaisesNothing) {
    SObject* parent = parentIn(8);
    shapes(parent);
    SObject* a = placeButton(parent, 1, 5, 0x10);
    SObject* b = placeButton(parent, 2, 7, 0x20);
    ASSERT_NE(b->thread.value(), nullptr);
    ScriptObject* object = player->timelineScriptObject(b->thread);
    ASSERT_NE(object, nullptr);
    player->members[{object, "enabled"}] = ScriptAtom::boolean(false);
    takeQueued();

    EXPECT_TRUE(list->updateButtonTracking(b, false, 2));
    EXPECT_TRUE(takeQueued().empty());
    EXPECT_EQ(visual(b), 1);
    EXPECT_EQ(childIds(b), std::vector<int>{kUpShape});
    EXPECT_EQ(list->buttonTrack[0].trackedNode(), nullptr);

    // Over A, then onto the disabled B: A's roll-out only.
    list->updateButtonTracking(a, false, 2);
    takeQueued();
    EXPECT_TRUE(list->updateButtonTracking(b, false, 2));
    EXPECT_EQ(takeQueued(), std::vector<int>{0x11});
    EXPECT_EQ(list->buttonTrack[0].trackedNode(), nullptr);
}

// From version 9 selector 1 drives the secondary record; on a button the
// primary pointer holds, the secondary's roll-over and roll-out do nothing,
// and its press does nothing while the primary holds it down.
TEST_F(ButtonTrackingTest, TwoPointersOnOneButton) {
    player->rootVersion = 9;
    SObject* parent = parentIn(9);
    shapes(parent);
    SObject* a = placeButton(parent, 1, 5, 0x10);
    takeQueued();
    list->updateButtonTracking(a, false, 2);
    EXPECT_EQ(takeQueued(), std::vector<int>{0x10});
    list->updateButtonTracking(a, false, 1);
    EXPECT_TRUE(takeQueued().empty());
    EXPECT_EQ(list->buttonTrack[1].state, 2);
    EXPECT_TRUE(list->buttonTrack[1].names(a));
    list->updateButtonTracking(a, true, 2);
    EXPECT_EQ(takeQueued(), std::vector<int>{0x12});
    list->updateButtonTracking(a, true, 1);
    EXPECT_TRUE(takeQueued().empty());
    EXPECT_EQ(visual(a), 3);
    // The secondary leaves (drag out, then release outside): both held back
    // while the primary holds the button down.
    list->updateButtonTracking(nullptr, true, 1);
    EXPECT_EQ(list->buttonTrack[1].state, 4);
    list->updateButtonTracking(nullptr, false, 1);
    EXPECT_EQ(list->buttonTrack[1].state, 1);
    EXPECT_TRUE(takeQueued().empty());
    EXPECT_EQ(visual(a), 3);
    // The primary release still runs.
    list->updateButtonTracking(a, false, 2);
    EXPECT_EQ(takeQueued(), std::vector<int>{0x13});

    // Below version 9 selector 1 is the primary record.
    player->rootVersion = 8;
    list->updateButtonTracking(nullptr, false, 1);
    EXPECT_EQ(takeQueued(), std::vector<int>{0x11});
    EXPECT_EQ(list->buttonTrack[0].trackedNode(), nullptr);
}

// A DefineButton runs its one action block only on release.
TEST_F(ButtonTrackingTest, DefineButtonActsOnlyOnRelease) {
    SObject* parent = parentIn(8);
    shapes(parent);
    std::vector<uint8_t> data;
    putStates(data, false);
    data.push_back(0x77);
    data.push_back(0);
    SObject* a = place(parent, button(parent, 1, data, 7), 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(childIds(a), std::vector<int>{kUpShape});
    takeQueued();
    const std::pair<bool, std::vector<int>> steps[] = {
        {false, {}}, {true, {}}, {false, {0x77}}, {true, {}}, {false, {0x77}}};
    for (const auto& [pressed, queued] : steps)
    {
        list->updateButtonTracking(a, pressed, 2);
        EXPECT_EQ(takeQueued(), queued);
    }
    list->updateButtonTracking(nullptr, false, 2);
    EXPECT_TRUE(takeQueued().empty());
    EXPECT_EQ(childIds(a), std::vector<int>{kUpShape});
}

// A DefineButton takes one DefineButtonCxform entry per record, in order,
// while the body lasts. Entries are bit-packed, so their sizes differ: a
// 5-byte multiplier entry, then a 3-byte addend entry; the third record
// finds the body ended and keeps the identity.
TEST_F(ButtonTrackingTest, DefineButtonTakesItsCxformEntriesInOrder) {
    SObject* parent = parentIn(8);
    shapes(parent);
    std::vector<uint8_t> data;
    putStates(data, false);
    data.push_back(0);
    SCharacter* c = button(parent, 1, data, 7);
    swftest::SwfBitWriter w;
    swftest::ColorTransform scaled;
    scaled.redMult = 128;
    scaled.greenMult = 256;
    scaled.blueMult = 64;
    scaled.bits = 10;
    swftest::writeColorTransform(w, scaled, false);
    swftest::ColorTransform shifted;
    shifted.redAdd = 10;
    shifted.greenAdd = -5;
    shifted.bits = 5;
    swftest::writeColorTransform(w, shifted, false);
    std::vector<uint8_t> body = w.take();
    ASSERT_EQ(body.size(), 8u);  // 36 bits in five bytes, then 21 bits in three
    datas.push_back(std::make_unique<std::vector<uint8_t>>(std::move(body)));
    c->u.button.cxformData = datas.back()->data();
    c->u.button.cxformLength = static_cast<int32_t>(datas.back()->size());
    SObject* a = place(parent, c, 5);
    ASSERT_NE(a, nullptr);
    struct Row {
        SObject* hit;
        bool pressed;
        int child;
        int16_t rMul, gMul, bMul, rAdd, gAdd;
    };
    const Row rows[] = {
        {nullptr, false, kUpShape, 128, 256, 64, 0, 0},
        {a, false, kOverShape, 256, 256, 256, 10, -5},
        {a, true, kDownShape, 256, 256, 256, 0, 0},
    };
    for (const Row& r : rows) {
        if (r.hit)
            list->updateButtonTracking(r.hit, r.pressed, 2);
        ASSERT_EQ(childIds(a), std::vector<int>{r.child});
        const ColorTransform& cx = a->firstChild->ext().colorTransform;
        EXPECT_EQ(cx.rMul, r.rMul) << r.child;
        EXPECT_EQ(cx.gMul, r.gMul) << r.child;
        EXPECT_EQ(cx.bMul, r.bMul) << r.child;
        EXPECT_EQ(cx.rAdd, r.rAdd) << r.child;
        EXPECT_EQ(cx.gAdd, r.gAdd) << r.child;
    }
}

// Removing or re-pointing a tracked node: forgetTrackedNode drops only the
// weak reference; a reset clears both records.
TEST_F(ButtonTrackingTest, ForgettingAndResettingRecords) {
    SObject* parent = parentIn(8);
    shapes(parent);
    SObject* a = placeButton(parent, 1, 5, 0x10);
    list->updateButtonTracking(a, false, 2);
    ButtonTrack& track = list->buttonTrack[0];
    EXPECT_EQ(track.trackedNode(), a);
    EXPECT_EQ(track.parent.value(), parent);
    EXPECT_EQ(track.character, a->character);
    EXPECT_EQ(track.depth, 5);
    list->forgetTrackedNode(a);
    EXPECT_EQ(track.trackedNode(), nullptr);
    EXPECT_EQ(track.state, 2);
    EXPECT_EQ(track.character, a->character);
    // The next use finds the record empty and starts idle.
    takeQueued();
    EXPECT_TRUE(list->updateButtonTracking(a, false, 2));
    EXPECT_EQ(takeQueued(), std::vector<int>{0x10});
    list->reset();
    EXPECT_EQ(track.trackedNode(), nullptr);
    EXPECT_EQ(track.state, 1);
    EXPECT_EQ(track.parent.value(), nullptr);
}

// A transition's sound: slot 0 idle, 1 over-up, 2 over-down, 3 release;
// no mixer, no sound; an id of a non-sound character is ignored.
TEST_F(ButtonTrackingTest, TransitionSounds) {
    SObject* parent = parentIn(8);
    shapes(parent);
    entered(parent, SCharacter::kSound, 40);
    SObject* a = placeButton(parent, 1, 5, 0x10);
    std::vector<uint8_t> sounds;
    putWord(sounds, 0);            // slot 0: none
    putWord(sounds, 40);           // slot 1: the sound, sync flags 0x20
    sounds.push_back(0x20);
    putWord(sounds, kUpShape);     // slot 2: not a sound
    sounds.push_back(0);
    putWord(sounds, 40);           // slot 3: the sound, no flags
    sounds.push_back(0);
    a->character->u.button.soundData = sounds.data();
    a->character->u.button.soundLength = static_cast<int32_t>(sounds.size());
    player->channelToMake = reinterpret_cast<CSoundChannel*>(0xC4);
    player->name(player->channelToMake, "channel");

    list->updateButtonTracking(a, false, 2);
    EXPECT_TRUE(player->callsStartingWith("mix").empty()) << "no mixer, no sound";
    list->updateButtonTracking(nullptr, false, 2);
    player->mixer = true;
    player->calls.clear();
    list->updateButtonTracking(a, false, 2);  // slot 1
    EXPECT_EQ(player->callsStartingWith("mix"), std::vector<std::string>{"mix 8"});
    ASSERT_FALSE(player->soundInfos.empty());
    EXPECT_EQ(player->soundInfos.back().syncFlags, 0x20 >> 4);
    player->calls.clear();
    list->updateButtonTracking(a, true, 2);  // slot 2: a shape id
    EXPECT_TRUE(player->callsStartingWith("mix").empty());
    list->updateButtonTracking(a, false, 2);  // slot 3
    EXPECT_EQ(player->callsStartingWith("mix"), std::vector<std::string>{"mix 8"});
}

// Hostile action data: offsets and record sizes past the end read nothing
// outside the data; a megabyte of condition records is walked in time.
TEST_F(ButtonTrackingTest, HostileConditionRecords) {
    SObject* parent = parentIn(8);
    shapes(parent);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> farOffset = {0xFF, 0xFF, 0};
    std::vector<uint8_t> cutRecord = {3, 0, 0, 0x06, 0x00, 0x01};  // size, then half a condition
    std::vector<uint8_t> bigSize = {3, 0, 0, 0xF0, 0xFF, 0x01, 0x00, 0x42};
    std::vector<uint8_t> oneByte = {7};
    const Case cases[] = {{"offset past the end", farOffset},
                          {"record cut short", cutRecord},
                          {"size past the end", bigSize},
                          {"data shorter than the offset word", oneByte}};
    uint16_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buttonId = id++;
        SObject* node = place(parent, button(parent, buttonId, c.data, 34), buttonId);
        ASSERT_NE(node, nullptr);
        takeQueued();
        list->updateButtonTracking(node, false, 2);
        const std::vector<int> queued = takeQueued();
        EXPECT_EQ(queued, std::string(c.name) == "size past the end" ? std::vector<int>{0x42} : std::vector<int>{});
        list->reset();
    }

    // 262143 records of four bytes, every one on roll-over: all queued.
    std::vector<uint8_t> big;
    putWord(big, 3);
    big.push_back(0);
    constexpr int kRecords = (1 << 18) - 1;
    for (int i = 0; i < kRecords; ++i) {
        putWord(big, i + 1 == kRecords ? 0 : 5);
        putWord(big, 1);
        big.push_back(0x55);
    }
    SObject* node = place(parent, button(parent, id++, big, 34), 200);
    ASSERT_NE(node, nullptr);
    takeQueued();
    const double start = testsupport::threadCpuSeconds();
    list->updateButtonTracking(node, false, 2);
    const std::vector<int> queued = takeQueued();
    const double elapsed = testsupport::threadCpuSeconds() - start;
    EXPECT_EQ(queued.size(), static_cast<size_t>(kRecords));
    EXPECT_LT(elapsed, 10.0 * testsupport::kSanitizerSlowdown);
}
