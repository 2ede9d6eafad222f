// Action lists and contexts: queueing with its acceptance rules, the purge
// that neutralises entries in place (walks keep their length), moves between
// lists with keepFirst, prepending, the block a timeline holds while waiting
// for imports, action contexts with their activation, the reap at the
// outermost pop, running a list at once, and the indexed child array of a
// container (capacity, the hidden-from-index cut, rebuilds after changes).
#include "tests/player/display/DisplayTest.h"

#include "player/display/actions/ActionContext.h"
#include "player/display/list/ChildArray.h"

namespace {

// Fixture for the tests below. It hands out timelines to act as targets, and reads a list back as
// a plain vector so that length and order are compared in one step.
class ActionListTest : public DisplayTest {
protected:
    // A classic timeline of a movie of the version (kept by the test).
    ScriptThread* timeline(int version, const std::string& name) {
        // The calls give distinct timelines even for the same version, which the tests need in
        // order to tell targets a and b apart.
        SObject* root = parentIn(version);
        ScriptThread* t = root->thread;
        player->name(t, name);
        return t;
    }
    ActionList* frameList() { return player->actionList(DisplayPlayer::kFrameActionList); }
    // Follows the next links from the head. A purged entry still appears, as a null target, so the
    // vector shows the list's full length.
    static std::vector<ScriptThread*> targets(ActionList* list) {
        std::vector<ScriptThread*> out;
        for (ActionListEntry* e = list->head; e; e = e->next)
            out.push_back(e->target);
        return out;
    }
    // The first bytes differ so that an entry can be recognised by its block. The arrays are
    // static, so entries can point at them for as long as they live.
    static constexpr uint8_t kBlockA[2] = {0xA0, 0};
    static constexpr uint8_t kBlockB[2] = {0xB0, 0};
    static constexpr uint8_t kBlockC[2] = {0xC0, 0};
};

// A counted object that notes its destruction.
struct Probe : public Krgc::RCObject {
    // The flag belongs to the test and has to outlive the probe, since the destructor writes
    // through the pointer.
    explicit Probe(bool* gone) : gone(gone) {}
    ~Probe() override { *gone = true; }
    bool* gone;
};

TEST_F(ActionListTest, QueueingRules) {
    ScriptThread* v5 = timeline(5, "v5");
    ScriptThread* v6 = timeline(6, "v6");
    SwfPlayerServices* svc = player.get();
    ActionList* list = frameList();

    struct Case {
        const char* name;
        ScriptThread* target;
        int32_t kind;
        bool kept;
    };
    // Kind and version decide together: version 5 is refused for kind 3 yet accepted for kind -1.
    const Case cases[] = {
        {"a frame action of version 5", v5, -1, true},
        {"an event of version 5", v5, 3, false},
        {"an event of version 6", v6, 3, true},
        {"a text change of version 6", v6, ActionListEntry::kTextChange, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is not emptied between cases, so each one is judged by the growth it causes.
        const uint32_t before = list->count();
        svc->queueClipAction(list, c.target, c.kind, 9);
        EXPECT_EQ(list->count() - before, c.kept ? 1u : 0u);
        if (c.kept) {
            // Read only for a kept entry; after a refusal the tail would still be the entry of an
            // earlier case.
            ActionListEntry* e = list->tail;
            EXPECT_EQ(e->target.value(), c.target);
            EXPECT_EQ(e->kind, c.kind);
            EXPECT_EQ(e->length, 9);
            EXPECT_EQ(e->securityContext, context) << "the target's script object's";
        }
    }
    // The DoAction block keeps its bytes, position and length.
    svc->queueDoAction(kBlockA, 120, v6, 2);
    // Compares addresses, not contents: the entry points at the caller's block.
    EXPECT_EQ(list->tail->actions, kBlockA);
    EXPECT_EQ(list->tail->startPosition, 120);
    EXPECT_EQ(list->tail->position, 120);
    EXPECT_EQ(list->tail->offset, 0);
    // A closed list and a target without security context take nothing.
    const uint32_t before = list->count();
    list->closed = 1;
    svc->queueDoAction(kBlockB, 0, v6, 2);
    // Reopened before the next attempt, so that the missing security context is the only reason
    // left for a refusal.
    list->closed = 0;
    // The context is not put back, so v6 can queue nothing more; the init action below uses v5.
    v6->m_scriptObject->setSecurityContext(nullptr);
    svc->queueDoAction(kBlockB, 0, v6, 2);
    EXPECT_EQ(list->count(), before);
    // DoInitAction blocks go to the init list, unbounded.
    svc->queueInitAction(kBlockC, 7, v5, v5->m_movie, INT32_MAX);
    ActionList* init = player->actionList(DisplayPlayer::kInitActionList);
    ASSERT_EQ(init->count(), 1u);
    EXPECT_EQ(init->head->length, INT32_MAX);
    EXPECT_EQ(svc->playerActionList(true), player->actionList(DisplayPlayer::kClipInitialiseList));
    EXPECT_EQ(svc->playerActionList(false), list);
}

TEST_F(ActionListTest, PurgedEntriesStayInTheirWalk) {
    ScriptThread* a = timeline(8, "a");
    ScriptThread* b = timeline(8, "b");
    SwfPlayerServices* svc = player.get();
    // Queued as a, b, a, so the purge has to deal with the head and the tail while the entry
    // between them stays.
    svc->queueDoAction(kBlockA, 0, a, 2);
    svc->queueDoAction(kBlockB, 0, b, 2);
    svc->queueDoAction(kBlockC, 0, a, 2);
    svc->queueClipAction(svc->playerActionList(true), a, -1, INT32_MAX);
    player->actionList(DisplayPlayer::kDeferredActionList)->queueAction(player.get(), kBlockA, 0, a, -1, nullptr,
                                                                          nullptr, 2);
    // The two contexts refer to a in different ways: the outer through its target and a list of
    // its own, the inner through its second target. The purge must reach both, not just the
    // current one.
    auto* outer = new (gc) ActionContext(player.get());
    outer->target = a;
    outer->targetValid = 1;
    outer->ownedList = new (gc) ActionList();
    outer->ownedList->queueAction(player.get(), kBlockA, 0, a, -1, nullptr, nullptr, 2);
    player->pushActionContext(outer);
    auto* inner = new (gc) ActionContext(player.get());
    inner->secondTarget = a;
    player->pushActionContext(inner);
    // The player's own timeline collections hold a as well and must let go of it in the same
    // purge.
    player->m_newTimelines.add(a);
    player->m_soundStreamTimelines.add(a);

    player->purgeActionsFor(a);
    EXPECT_EQ(frameList()->count(), 3u) << "the walk keeps its length";
    EXPECT_EQ(targets(frameList()), (std::vector<ScriptThread*>{nullptr, b, nullptr}));
    // A purged entry reads as -1 here, while the middle one still gives the first byte of kBlockB.
    EXPECT_EQ(TestDisplayPlayer::actionBytes(frameList()), (std::vector<int>{-1, 0xB0, -1}));
    for (ActionListEntry* e = frameList()->head; e; e = e->next)
        EXPECT_EQ(e->kind, -1);
    // One entry was queued in each of these lists, so looking at the head is enough.
    for (int which : {DisplayPlayer::kClipInitialiseList, DisplayPlayer::kDeferredActionList})
        EXPECT_EQ(player->actionList(which)->head->target.value(), nullptr);
    EXPECT_EQ(outer->ownedList->head->target.value(), nullptr);
    EXPECT_EQ(outer->target.value(), nullptr);
    EXPECT_EQ(outer->targetValid, 0);
    EXPECT_EQ(inner->secondTarget.value(), nullptr);
    EXPECT_EQ(player->m_newTimelines.m_count, 0u);
    EXPECT_FALSE(player->m_soundStreamTimelines.contains(a));
    // Purging a timeline without entries changes nothing.
    player->purgeActionsFor(a);
    EXPECT_EQ(targets(frameList()), (std::vector<ScriptThread*>{nullptr, b, nullptr}));
    player->popActionContext();
    player->popActionContext();
    EXPECT_EQ(player->actionContextDepth(), 0);

    // The per-frame clear empties all four.
    player->clearActionLists();
    // Unlike the purge, the clear drops the entries themselves, so even the heads are null.
    for (int i = 0; i < DisplayPlayer::kActionLists; ++i)
        EXPECT_EQ(player->actionList(i)->head.value(), nullptr);
}

TEST_F(ActionListTest, MovesBetweenLists) {
    ScriptThread* a = timeline(8, "a");
    ScriptThread* b = timeline(8, "b");
    // Gives the list the targets a, b, a, b.
    const auto fill = [&](ActionList* list) {
        for (ScriptThread* t : {a, b, a, b})
            list->queueAction(player.get(), kBlockA, 0, t, -1, nullptr, nullptr, 2);
    };
    struct Case {
        bool keepFirst;
        std::vector<ScriptThread*> left;
        size_t moved;
    };
    // Without keepFirst both entries of a leave and b, b stays; with it the first a stays in front
    // and only the second moves.
    for (const Case& c : {Case{false, {b, b}, 2}, Case{true, {a, b, b}, 1}}) {
        SCOPED_TRACE(c.keepFirst ? "keepFirst" : "all");
        auto* from = new (gc) ActionList();
        auto* to = new (gc) ActionList();
        keep(from);
        keep(to);
        fill(from);
        // An entry already in the destination shows whether moved entries land behind it.
        to->queueAction(player.get(), kBlockB, 0, b, -1, nullptr, nullptr, 2);
        from->moveEntriesForTarget(a, to, c.keepFirst);
        EXPECT_EQ(targets(from), c.left);
        EXPECT_EQ(to->count(), 1 + c.moved);
        EXPECT_EQ(to->head->target.value(), b) << "moved to the end, in order";
        EXPECT_EQ(to->tail->target.value(), a);
        EXPECT_EQ(from->tail->target.value(), b);
        // prependAll moves everything in front and empties the source.
        to->prependAll(from);
        EXPECT_EQ(from->head.value(), nullptr);
        // The total is 5 in both cases: 2 + 1 + 2 without keepFirst, 3 + 1 + 1 with it.
        EXPECT_EQ(to->count(), c.left.size() + 1 + c.moved);
        EXPECT_EQ(to->head->target.value(), c.left.front());
        // appendList moves everything behind, in order, and empties the
        // source; an empty source or the list itself changes nothing.
        fill(from);
        // Taken from the destination just before the append, so the expected list is these 5
        // entries followed by the 4 refilled ones.
        const std::vector<ScriptThread*> before = targets(to);
        to->appendList(from);
        std::vector<ScriptThread*> expected = before;
        expected.insert(expected.end(), {a, b, a, b});
        EXPECT_EQ(targets(to), expected);
        EXPECT_EQ(from->head.value(), nullptr);
        EXPECT_EQ(from->tail.value(), nullptr);
        // The source was emptied by the first append, so this covers the empty case and the next
        // line the list appended to itself.
        to->appendList(from);
        to->appendList(to);
        EXPECT_EQ(targets(to), expected);
        from->appendList(to);
        EXPECT_EQ(targets(from), expected) << "into an empty list";
        // An empty list has no tail to link to, so the append must set the tail as well as the
        // head.
        EXPECT_EQ(from->tail->target.value(), b);
    }

    // A timeline's held block takes its entries of the four lists, and gives
    // them back at the end of the list.
    SwfPlayerServices* svc = player.get();
    // One frame action for each timeline and an init action for a: holding a must take entries out
    // of two lists and leave b's alone.
    svc->queueDoAction(kBlockA, 0, a, 2);
    svc->queueDoAction(kBlockB, 0, b, 2);
    svc->queueInitAction(kBlockC, 0, a, a->m_movie, INT32_MAX);
    ActionList* held = a->getActionLists();
    ASSERT_NE(held, nullptr);
    svc->holdTimelineActions(a, held);
    EXPECT_EQ(targets(frameList()), (std::vector<ScriptThread*>{b}));
    EXPECT_EQ(player->actionList(DisplayPlayer::kInitActionList)->count(), 0u);
    svc->restoreTimelineActions(a, held);
    // Queued first, a now comes after b, because restored entries go to the end.
    EXPECT_EQ(targets(frameList()), (std::vector<ScriptThread*>{b, a}));
    EXPECT_EQ(player->actionList(DisplayPlayer::kInitActionList)->count(), 1u);
}

TEST_F(ActionListTest, ContextsActivationsAndTheOutermostReap) {
    bool gone = false;
    auto* outer = new (gc) ActionContext(player.get());
    EXPECT_EQ(outer->previous, nullptr);
    EXPECT_EQ(outer->active, 1);
    EXPECT_TRUE(outer->value.atom().isUndefined());
    player->pushActionContext(outer);
    // Set after the push, and still seen by currentVersion, which therefore reads the context
    // itself and not a value saved when it was pushed.
    outer->version = 6;
    EXPECT_EQ(player->currentVersion(), 6) << "the context's version decides";
    auto* inner = new (gc) ActionContext(player.get());
    // The link is made by the constructor from the context current at that moment, before this one
    // is pushed. A context must therefore be created after its outer one is pushed.
    EXPECT_EQ(inner->previous, outer);
    player->pushActionContext(inner);
    EXPECT_EQ(player->actionContextDepth(), 2);
    ScriptObject* activation = inner->getActivation();
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(inner->getActivation(), activation) << "made once";
    EXPECT_EQ(activation->markVariables(), 1);
    inner->active = 0;
    auto* idle = new (gc) ActionContext(player.get());
    idle->active = 0;
    EXPECT_EQ(idle->getActivation(), nullptr) << "not while inactive";
    // Never pushed, so no pop will dispose of it and the test deletes it itself.
    delete idle;

    // A counted object the inner context releases waits for the reap.
    auto* probe = new (gc) Probe(&gone);
    // Stores the probe in the context through the counted write barrier, so the context holds a
    // counted reference that goes when it is popped.
    Krgc::GC::writeBarrierCounted(&inner->object2, reinterpret_cast<uintptr_t>(probe));
    // Leaves the context's field as the one reference the test still has to the probe.
    probe = nullptr;
    player->popActionContext();
    EXPECT_EQ(player->currentActionContext(), outer);
    EXPECT_FALSE(gone) << "an inner pop does not reap";
    player->popActionContext();
    EXPECT_TRUE(gone) << "the outermost pop reaps";
    EXPECT_EQ(player->actionContextDepth(), 0);
    // A pop on an empty stack must leave the depth at 0, not take it below.
    player->popActionContext();  // nothing to pop
    EXPECT_EQ(player->actionContextDepth(), 0);
    // With no context left, the version falls back to that of the root.
    EXPECT_EQ(player->currentVersion(), player->rootVersion);
}

TEST_F(ActionListTest, RunningAListAtOnce) {
    ScriptThread* a = timeline(8, "a");
    SwfPlayerServices* svc = player.get();
    ActionList* list = svc->newActionList();
    ASSERT_NE(list, nullptr);
    svc->queueClipAction(list, a, 19, INT32_MAX);
    // Noted beforehand, so the check below measures only what this run adds.
    const int32_t runs = player->actionRunsAfterCalls;
    // The list goes away together with the context that ran it, so it must be neither used nor
    // deleted afterwards. The second list is never run, which is why it is deleted by hand.
    svc->runActionListNow(list);
    EXPECT_EQ(player->actionRunsAfterCalls, runs + 1) << "the queued actions run";
    EXPECT_EQ(player->currentActionContext(), nullptr) << "the context (and its list) went";
    ActionList* other = svc->newActionList();
    svc->deleteActionList(other);
}

TEST_F(ActionListTest, TheChildArrayFollowsTheChildList) {
    SObject* parent = parentIn(10, true);
    SCharacter* shape = character(parent, SCharacter::kShape);
    std::vector<SObject*> nodes;
    for (int32_t depth : {1, 2, 3})
        nodes.push_back(place(parent, shape, depth));
    // Placing children does not build the array; the first getChildArray call does.
    ASSERT_EQ(parent->childArray.value(), nullptr);
    parent->getChildArray();
    ChildArray* array = parent->childArray;
    EXPECT_EQ(parent->childCount, 3);
    EXPECT_EQ(array->capacity, 4u) << "2 grown to 4";
    EXPECT_FALSE(parent->flags & SObject::ChildArrayStale);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(array->at(i), nodes[i]);

    // Takes out nodes[1], which was placed at depth 2. The removal only marks the array stale, and
    // the next getChildArray rebuilds it.
    DisplayList::removeObject(player.get(), parent, 2, nullptr);
    EXPECT_TRUE(parent->flags & SObject::ChildArrayStale);
    parent->getChildArray();
    EXPECT_EQ(parent->childCount, 2);
    EXPECT_EQ(parent->childArray.value(), array) << "the same array, rebuilt";
    // The last child has moved down from index 2 to index 1, closing the gap.
    EXPECT_EQ(array->at(1), nodes[2]);

    // A child whose display object hides it from the index cuts the array.
    for (int32_t depth = 4; depth < 24; ++depth)
        place(parent, shape, depth);
    FakeDisplayObject* hidden = player->newDisplayObject();
    keep(hidden);
    // The flag has no effect until the display object is attached to a node, so the next count
    // still includes every child.
    hidden->displayFlags = ChildArray::kHiddenFromIndex;
    parent->getChildArray();
    // The 2 children left plus the 20 placed at depths 4 to 23.
    EXPECT_EQ(parent->childCount, 22);
    // 16 slots are too few for 22 children, and half as many again makes 24.
    EXPECT_EQ(array->capacity, 24u) << "4, 8, 16, then by half";
    // nodes[2] sits at index 1 since the removal, so the cut there leaves nodes[0] alone although
    // 20 visible children follow.
    nodes[2]->setScriptObject(hidden->opaque());
    parent->getChildArray();
    EXPECT_EQ(parent->childCount, 1) << "the hidden child and those after it are out";
    EXPECT_EQ(array->at(0), nodes[0]);
}

}  // namespace
