// Touch records of the stage view become touch events: one state per touch
// id from its begin to its end, the roll-over events as a touch moves
// between nodes, and the records that change nothing.
#include "tests/player/core/InputTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {


// Each test sends records through send() to processTouchEvent and compares the events that input
// collected, joined in order, with a string. The three nodes stand at separate points, and the
// third is a child of the first, so a row can move a touch to a child, to a sibling or, at 90, 90,
// off every node.
class TouchInputTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        a = tree->add(nullptr, SCharacter::kSprite, "A", {}, 10, 10);
        b = tree->add(nullptr, SCharacter::kSprite, "B", {}, 20, 20);
        c = tree->add(a, SCharacter::kSprite, "C", {}, 30, 30);
    }
    // The stage is a set of bits, so one record may begin, move and end at once.
    struct Record {
        int32_t id;
        uint8_t stage;
        int32_t x;
        int32_t y;
    };
    bool send(const Record& r)
    {
        // A record at 10 is sent as 10.75 and must still reach the node added at 10, 10.
        tolvane::TouchEventData touch;
        touch.x = static_cast<float>(r.x) + 0.75f;
        touch.y = static_cast<float>(r.y) + 0.75f;
        touch.id = r.id;
        touch.stage = r.stage;
        // 7 is neither 0 nor 1, so a path that returns without writing the byte fails the check
        // below.
        uint8_t handled = 7;
        const bool processed = input->processTouchEvent(tree->list, touch, &handled);
        EXPECT_LE(handled, 1) << "the handled byte is cleared first";
        return processed;
    }

    // These are constants so that kBegin | kEnd, which has type int, can initialise the uint8_t
    // stage inside braces without a narrowing error.
    static constexpr uint8_t kMove = CorePlayer::kTouchMove;
    static constexpr uint8_t kBegin = CorePlayer::kTouchBegin;
    static constexpr uint8_t kEnd = CorePlayer::kTouchEnd;
    SObject* a = nullptr;
    SObject* b = nullptr;
    SObject* c = nullptr;
};

TEST_F(TouchInputTest, RecordSequencesGiveTheirEvents)
{
    struct Case {
        const char* name;
        std::vector<Record> records;
        const char* expected;
    };
    // In the expected text the target comes first and the related node follows ">". A begin alone
    // enters nothing; the first later move sends the roll-overs, deepest node first, up to the
    // stage. From C to its sibling B, C and A roll out and B rolls over, while the stage, common
    // to both chains, hears neither. From A to its child C, A gets touchOut but no touchRollOut. A
    // tap needs the end to hit the node of the begin.
    const Case cases[] = {
        {"a move for an id that never began", {{1, kMove, 10, 10}}, ""},
        {"an end for an id that never began", {{1, kEnd, 10, 10}}, ""},
        {"begin and end in one record", {{1, kBegin | kEnd, 10, 10}}, "touchBegin A, touchEnd A, touchTap A"},
        {"no touchMove on a record that also begins",
         {{1, kBegin | kMove, 10, 10}},
         "touchBegin A, touchRollOver A, touchRollOver stage, touchOver A"},
        {"a move alone, then onto a child",
         {{1, kBegin, 10, 10}, {1, kMove, 10, 10}, {1, kMove, 30, 30}},
         "touchBegin A, touchMove A, touchRollOver A, touchRollOver stage, touchOver A, "
         "touchMove C, touchOut A>C, touchRollOver C>A, touchOver C>A"},
        {"a move to a sibling leaves the old chain",
         {{1, kBegin, 30, 30}, {1, kMove, 30, 30}, {1, kMove, 20, 20}},
         "touchBegin C, touchMove C, touchRollOver C, touchRollOver A, touchRollOver stage, touchOver C, "
         "touchMove B, touchOut C>B, touchRollOut C>B, touchRollOut A>B, touchRollOver B>C, touchOver B>C"},
        {"a move off every node",
         {{1, kBegin, 20, 20}, {1, kMove, 20, 20}, {1, kMove, 90, 90}},
         "touchBegin B, touchMove B, touchRollOver B, touchRollOver stage, touchOver B, "
         "touchMove stage, touchOut B, touchRollOut B"},
        {"an end elsewhere: no tap, the over node rolls out",
         {{1, kBegin, 10, 10}, {1, kMove, 30, 30}, {1, kEnd, 30, 30}},
         "touchBegin A, touchMove C, touchRollOver C, touchRollOver A, touchRollOver stage, touchOver C, "
         "touchEnd C, touchOut C, touchRollOut C>C, touchRollOut A>C, touchRollOut stage>C"},
        {"a repeated begin replaces the state without an end",
         {{1, kBegin, 10, 10}, {1, kBegin, 20, 20}, {1, kEnd, 20, 20}},
         "touchBegin A, touchBegin B, touchEnd B, touchTap B"},
        {"two ids are kept apart",
         {{1, kBegin, 10, 10}, {2, kBegin, 20, 20}, {1, kEnd, 10, 10}, {2, kEnd, 10, 10}},
         "touchBegin A, touchBegin B, touchEnd A, touchTap A, touchEnd A"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input->events.clear();
        for (const Record& r : k.records)
            send(r);
        EXPECT_EQ(input->joined(), k.expected);
        // Whatever ended is forgotten.
        for (const Record& r : k.records) {
            // Checked after the whole row has run, which works because no row begins an id again
            // after ending it.
            if (r.stage & kEnd) {
                EXPECT_EQ(input->touchPoint(r.id), nullptr);
            }
        }
        // The player is shared by all rows, so ids a row left open are ended here; for an id
        // already gone this does nothing.
        send({1, kEnd, 90, 90});
        send({2, kEnd, 90, 90});
        EXPECT_EQ(input->touchPointCount(), 0u);
    }
}

TEST_F(TouchInputTest, RecordsThatReachNoScript)
{
    SObject* field = tree->add(nullptr, SCharacter::kEditText, "F", {}, 40, 40);
    SObject* plainField = tree->add(nullptr, SCharacter::kEditText, "G", {}, 50, 50);
    // The two fields differ only in kTextIgnoresTouch, so their different results rest on that
    // bit.
    input->fields[field].flags = CorePlayer::kTextIgnoresTouch | 0x1;
    input->fields[plainField].flags = 0x1;
    SObject* hidden = tree->add(nullptr, SCharacter::kSprite, "H", {}, 60, 60);
    input->withoutObject.insert(hidden);

    EXPECT_FALSE(send({1, kBegin, 40, 40})) << "a field that ignores touches";
    EXPECT_EQ(input->touchPointCount(), 0u);
    EXPECT_FALSE(send({1, kBegin, 60, 60})) << "a node without a display object";
    EXPECT_EQ(input->touchPointCount(), 0u);
    EXPECT_EQ(input->joined(), "");

    EXPECT_TRUE(send({1, kBegin, 50, 50})) << "another field takes touches";
    EXPECT_EQ(input->joined(), "touchBegin G");
    send({1, kEnd, 50, 50});

    // Without this the events of the touch on G would still be in the joined text.
    input->events.clear();
    input->m_paused = true;
    // The same record on a running player gives touchBegin, touchEnd and touchTap on A.
    EXPECT_FALSE(send({1, kBegin | kEnd, 10, 10})) << "a paused player";
    EXPECT_EQ(input->joined(), "");
    EXPECT_EQ(input->maxTouchPoints(), 0) << "the base player reports no touch points";
}

// Both touches begin on A and end on another button. M, with its flag set, is tapped all the same;
// P, whose flags are left as added, gets only touchEnd.
TEST_F(TouchInputTest, AMenuButtonTapsWhereATouchEnds)
{
    SObject* menu = tree->add(nullptr, SCharacter::kButton, "M", {}, 70, 70);
    menu->character->u.button.flags = 0x1;
    SObject* plain = tree->add(nullptr, SCharacter::kButton, "P", {}, 80, 80);
    send({1, kBegin, 10, 10});
    send({1, kEnd, 70, 70});
    send({2, kBegin, 10, 10});
    send({2, kEnd, 80, 80});
    EXPECT_EQ(input->joined(), "touchBegin A, touchEnd M, touchTap M, touchBegin A, touchEnd P");
    (void)plain;
}

TEST_F(TouchInputTest, ManyIdsStayFoundInAnyOrder)
{
    std::vector<int32_t> ids(2000);
    // The ids run from -1000 to 999, so negative ids and zero are covered too.
    std::iota(ids.begin(), ids.end(), -1000);
    std::mt19937 shuffle(71);
    std::shuffle(ids.begin(), ids.end(), shuffle);
    for (int32_t id : ids) {
        tolvane::TouchEventData touch;
        touch.x = 10;
        touch.y = 10;
        // All touches share one position, so contactX carries the id to tell the records apart; a
        // float holds integers of this size exactly.
        touch.contactX = static_cast<float>(id);
        touch.id = id;
        touch.stage = kBegin;
        // Called directly because send() cannot set contactX; a null handled pointer is accepted.
        input->processTouchEvent(tree->list, touch, nullptr);
    }
    ASSERT_EQ(input->touchPointCount(), ids.size());
    for (int32_t id : ids) {
        CorePlayer::TouchPointState* state = input->touchPoint(id);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->touch.contactX, static_cast<float>(id)) << "each id keeps its own record";
    }
    // A second shuffle makes the order of removal unrelated to the order of insertion.
    std::shuffle(ids.begin(), ids.end(), shuffle);
    for (size_t i = 0; i < ids.size(); ++i) {
        send({ids[i], kEnd, 10, 10});
        ASSERT_EQ(input->touchPoint(ids[i]), nullptr);
        // The count falls by one per end, from 1999 after the first to 0 after the last.
        ASSERT_EQ(input->touchPointCount(), ids.size() - i - 1);
    }
    gc->collect();
}

}  // namespace
