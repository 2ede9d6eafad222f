// The tab order of a display list: which nodes are candidates, how the walk
// collects them, and how they are ordered; the arrow-key neighbours and the
// lookup by bounds.
#include "tests/player/core/InputTest.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <functional>

namespace {


// The tests build small trees of sprites, buttons and text fields and compare what the core player
// makes of them. order() flattens the entries of buildTabOrder into one string of names, so a
// table row states the candidates and their sequence in a single literal. The later tests go below
// that string, to the entries' keys, the stable sort, the directional search and the choice
// between two candidates. Nodes and properties live in the fixture, so building several trees in
// one test means resetting both.
class TabOrderTest : public InputTest {
protected:
    std::string order()
    {
        std::string out;
        for (const CorePlayer::TabOrderEntry& e : input->buildTabOrder(tree->list))
            out += (out.empty() ? "" : " ") + input->nameOf(e.node);
        return out;
    }
    SObject* sprite(SObject* parent, const char* name, SRECT bounds) { return tree->add(parent, SCharacter::kSprite, name, bounds); }
    SObject* button(SObject* parent, const char* name, SRECT bounds) { return tree->add(parent, SCharacter::kButton, name, bounds); }
    void set(SObject* node, const char* property, bool value) { input->properties[{node, property}] = value; }

};

TEST_F(TabOrderTest, CandidatesAndTheirOrder)
{
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* expected;
    };
    // Each build runs inside the loop below, after the tree was reset, not while this array is
    // initialised, so no row sees the nodes of another.
    const Case cases[] = {
        {"a sprite without tabEnabled or tabIndex is no candidate",
         [&] { sprite(nullptr, "S", {0, 10, 0, 10}); button(nullptr, "B", {0, 10, 100, 110}); }, "B"},
        {"the same sprite with tabIndex 0 is",
         [&] { sprite(nullptr, "S", {0, 10, 0, 10})->setTabIndex(0); }, "S"},
        {"tabEnabled false removes a sprite with a tabIndex",
         [&] {
             SObject* s = sprite(nullptr, "S", {0, 10, 0, 10});
             s->setTabIndex(1);
             set(s, "tabEnabled", false);
             sprite(nullptr, "T", {0, 10, 0, 10})->setTabIndex(2);
         },
         "T"},
        {"one tabIndex drops the others, also those collected before",
         [&] {
             // B2 and B4 carry an index, so B1 and B3 drop out, and 3 before 7 gives "B4 B2". B1
             // is collected before the first index turns up, so it has to be discarded afterwards.
             button(nullptr, "B1", {0, 10, 0, 10});
             button(nullptr, "B2", {0, 10, 50, 60})->setTabIndex(7);
             button(nullptr, "B3", {0, 10, 20, 30});
             button(nullptr, "B4", {0, 10, 90, 99})->setTabIndex(3);
         },
         "B4 B2"},
        {"equal keys keep the walk's order",
         [&] {
             button(nullptr, "X", {30, 40, 10, 20});
             button(nullptr, "Y", {30, 40, 10, 20});
             button(nullptr, "Z", {30, 40, 10, 20});
         },
         "X Y Z"},
        {"10 twips lower comes after 29 twips further right",
         [&] {
             // Reading order weighs height more than width: Low's key is 0 / 3 + 2 * 110 = 220,
             // Right's is 29 / 3 + 2 * 100 = 209, so Right leads.
             button(nullptr, "Low", {0, 10, 110, 120});
             button(nullptr, "Right", {29, 40, 100, 110});
         },
         "Right Low"},
        {"tabChildren false removes the descendants, not the sprite",
         [&] {
             SObject* s = sprite(nullptr, "S", {0, 10, 0, 10});
             set(s, "tabEnabled", true);
             set(s, "tabChildren", false);
             button(s, "Inner", {0, 10, 50, 60});
             button(nullptr, "Outer", {0, 10, 100, 110});
         },
         "S Outer"},
        {"buttons are not descended into, invisible subtrees are skipped",
         [&] {
             SObject* b = button(nullptr, "B", {0, 10, 0, 10});
             button(b, "InButton", {0, 10, 10, 20});
             SObject* hidden = sprite(nullptr, "Hidden", {0, 10, 20, 30});
             hidden->flags &= ~SObject::Visible;
             button(hidden, "InHidden", {0, 10, 30, 40});
             // Open has neither tabEnabled nor a tabIndex and is no candidate itself, yet the walk
             // still descends into it and finds InOpen.
             SObject* open = sprite(nullptr, "Open", {0, 10, 40, 50});
             button(open, "InOpen", {0, 10, 50, 60});
         },
         "B InOpen"},
        {"an input text field defaults to enabled, a read-only one does not",
         [&] {
             tree->add(nullptr, SCharacter::kEditText, "Input", {0, 10, 0, 10});
             SObject* label = tree->add(nullptr, SCharacter::kEditText, "Label", {0, 10, 20, 30});
             input->fields[label].readOnly = true;
         },
         "Input"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetTree();
        // The properties are keyed by node pointer, so an entry left from an earlier row could
        // apply to a new node at the same address.
        input->properties.clear();
        k.build();
        EXPECT_EQ(order(), k.expected);
    }
}

TEST_F(TabOrderTest, KeysOfAnExplicitOrderArePositions)
{
    button(nullptr, "A", {0, 10, 0, 10})->setTabIndex(40);
    button(nullptr, "B", {0, 10, 0, 10})->setTabIndex(-5);
    button(nullptr, "C", {0, 10, 0, 10})->setTabIndex(12);
    const auto entries = input->buildTabOrder(tree->list);
    ASSERT_EQ(entries.size(), 3u);
    // The indices -5, 12 and 40 decide the sequence, but the keys come out as 0, 1 and 2. A
    // negative index counts as an explicit one.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].key, static_cast<int32_t>(i));
    EXPECT_EQ(order(), "B C A");
    int32_t index = 0;
    EXPECT_TRUE(input->isTabEnabled(entries[2].node, &index));
    EXPECT_EQ(index, 40);
    // index still holds 40 from the call before, so the -1 shows that a refusal writes it too.
    EXPECT_FALSE(input->isTabEnabled(tree->root, &index)) << "the stage itself";
    EXPECT_EQ(index, -1);
}

TEST_F(TabOrderTest, ReadingOrderKeyAndStableSort)
{
    struct KeyCase {
        SRECT rect;
        int32_t key;
    };
    // The key is xmin / 3 + 2 * ymin, with the division truncating toward zero: -7 gives -2, where
    // rounding down would give -3. The last row is -1000 - 40.
    const KeyCase keys[] = {
        {{29, 40, 100, 110}, 209},
        {{0, 10, 110, 120}, 220},
        {{-7, 0, 0, 5}, -2},
        {{-3000, 0, -20, 0}, -1040},
    };
    for (const KeyCase& k : keys)
        EXPECT_EQ(CorePlayer::tabOrderKey(k.rect), k.key);
    // Many entries with few keys: within a key the original order stays.
    std::vector<CorePlayer::TabOrderEntry> entries(600);
    for (size_t i = 0; i < entries.size(); ++i) {
        // 7919 leaves 4 modulo 5, so the keys run 0, 4, 3, 2, 1 and repeat, 120 entries to a key.
        // xmin records the original position, which the check below reads back.
        entries[i].key = static_cast<int32_t>((i * 7919) % 5);
        entries[i].bounds.xmin = static_cast<int32_t>(i);
    }
    // The second argument is the index of the last entry, not the count.
    CorePlayer::sortByTabOrderKey(entries.data(), static_cast<int32_t>(entries.size()) - 1);
    for (size_t i = 1; i < entries.size(); ++i) {
        ASSERT_LE(entries[i - 1].key, entries[i].key);
        if (entries[i - 1].key == entries[i].key) {
            ASSERT_LT(entries[i - 1].bounds.xmin, entries[i].bounds.xmin);
        }
    }
}

TEST_F(TabOrderTest, ArrowNeighboursAndTheLookupByBounds)
{
    SObject* centre = button(nullptr, "Centre", {100, 200, 100, 200});
    button(nullptr, "Above", {100, 200, 0, 50});
    button(nullptr, "FarAbove", {100, 200, -500, -400});
    button(nullptr, "Below", {120, 180, 300, 350});
    button(nullptr, "Right", {300, 400, 120, 180});
    button(nullptr, "Left", {0, 50, 100, 200});
    CorePlayer::TabOrderEntry best[4];
    input->findDirectionalFocus(tree->list, centre, SRECT{100, 200, 100, 200}, best);
    // The slots are up, down, right and left, numbered like the direction argument of
    // pickFocusCandidate below. Above beats FarAbove by being nearer.
    const char* expected[4] = {"Above", "Below", "Right", "Left"};
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(input->nameOf(best[d].node), expected[d]);
    }
    CorePlayer::TabOrderEntry found;
    EXPECT_TRUE(input->findTabCandidateByBounds(tree->list, SRECT{300, 400, 120, 180}, &found));
    EXPECT_EQ(input->nameOf(found.node), "Right");
    // The bounds must match exactly: a ymax one twip larger finds nothing.
    EXPECT_FALSE(input->findTabCandidateByBounds(tree->list, SRECT{300, 400, 120, 181}, &found));

    // pickFocusCandidate: overlap wins, then nearness; a missing one yields
    // the other; equal distances choose the second.
    SObject* one = centre;
    SObject* two = tree->root;
    const SRECT current{100, 200, 100, 200};
    EXPECT_EQ(CorePlayer::pickFocusCandidate(current, 2, nullptr, {}, two, {0, 1, 0, 1}), two);
    EXPECT_EQ(CorePlayer::pickFocusCandidate(current, 2, one, {0, 1, 150, 160}, two, {210, 220, 0, 10}), one);
    EXPECT_EQ(CorePlayer::pickFocusCandidate(current, 0, one, {0, 50, 0, 10}, two, {300, 310, 0, 10}), one);
    // Both are 90 twips away on each axis: 100 - 10 for the first, 290 - 200 for the second.
    EXPECT_EQ(CorePlayer::pickFocusCandidate(current, 0, one, {0, 10, 0, 10}, two, {290, 300, 290, 300}), two);
    // Moving down, one whose top is not below the current bottom wins over a
    // nearer one below it.
    EXPECT_EQ(CorePlayer::pickFocusCandidate(current, 1, one, {60, 90, 210, 220}, two, {300, 350, 150, 160}), two);
    EXPECT_EQ(CorePlayer::pickFocusCandidate(current, 0, one, {60, 90, 210, 220}, two, {300, 350, 150, 160}), one);
}

TEST_F(TabOrderTest, ADeepTreeIsWalkedWithoutRecursionInTime)
{
    // A walk that called itself for each level would need 20000 nested stack frames here. The
    // sprites are no candidates, so the button at the bottom is reached only by going all the way
    // down.
    constexpr int kDepth = 20000;
    SObject* parent = nullptr;
    for (int i = 0; i < kDepth; ++i)
        parent = sprite(parent, "Deep", {0, 10, i, i + 10});
    button(parent, "Bottom", {0, 10, 0, 10});
    // The walk's own processor time: a machine busy with builds stretches
    // the wall clock, not this.
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(order(), "Bottom");
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
