// The core player's small services: atom arrays and their size limit,
// native function objects, "$version", the connection object, queued
// actions by version, transform records, movies by Loader, the listener
// list's counting rule, the dead-script list, redraw regions, waited-for
// security decisions and text-field bindings.
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/text/ClassicTextSnapshot.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace small_services_test {

// These tests drive a headless core player through calls that leave a visible trace, such as a
// variable record, a counter, a list position or a result word. Many are table-driven: a local
// Case array pairs each input with its expected outcome, and one loop runs them all against the
// same player, so state left by one row is still there for the next. Tests that need a movie set
// its version or loader field directly. Where a test lends the player a pointer to its own stack
// data, it takes the pointer back before the data goes. The last test needs no player and works on
// a table alone.
class SmallServicesTest : public CoreTest {
protected:
    // A failed ASSERT can leave a test while a security context is still active, so it is cleared
    // here before the base class takes the player down.
    void TearDown() override
    {
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }
    ScriptObject* newObject() { return newHeldObject(); }
    // The player hands back a newly allocated C string that the caller must free with systemFree.
    // It is copied first, and a null result reads as empty text.
    std::string text(ScriptAtom atom)
    {
        char* t = player->atomToNewCString(atom);
        std::string s = t ? t : "";
        Krgc::systemFree(t);
        return s;
    }
    // A missing variable gives undefined instead of a null dereference, so a failed lookup shows
    // up as a wrong value in the comparison.
    ScriptAtom valueOf(ScriptObject* object, const char* name)
    {
        ScriptVariable* record = object->findVariableByCString(name);
        return record ? record->m_value.atom() : ScriptAtom::undefined();
    }
};

// ---- Atom arrays

TEST_F(SmallServicesTest, AtomArraysStartUndefined)
{
    for (uint32_t n : {1u, 3u, 200u}) {
        ScriptAtom* plain = player->newUndefinedArray(n);
        RCScriptAtom* counted = player->newCountedAtomArray(n);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(counted, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(plain[i].isUndefined()) << n << " " << i;
            EXPECT_EQ(plain[i].word(), ScriptAtom::kUndefinedWord);
            EXPECT_TRUE(counted[i].atom().isUndefined()) << n << " " << i;
        }
        // A counted slot keeps an object until the array is given back.
        counted[n - 1] = ScriptAtom::ofPointer(player->newScriptObject(0), ScriptAtom::kObject);
        EXPECT_NE(counted[n - 1].atom().toScriptObject(), nullptr);
        // The array is given back with the same count it was made with, as the pointer alone is
        // all the caller holds.
        player->freeCountedAtomArray(counted, n);
    }
    // A count of zero gives null, not an empty array, so callers must not take null as a sign of
    // failure without looking at the count.
    EXPECT_EQ(player->newUndefinedArray(0), nullptr);
    EXPECT_EQ(player->newCountedAtomArray(0), nullptr);
}

// The heap stays aborted after the abort: one abort per test.
TEST_F(SmallServicesTest, UndefinedArrayPastTheLimitIsRefused)
{
    // At four bytes or more an atom, 0x40000000 atoms need at least 0x100000000 bytes, one more
    // than a 32-bit size can hold. The refusal is an abort, not a null return, so the lambda must
    // not complete.
    const AbortRun run = runExpectingAbort([&] { player->newUndefinedArray(0x40000000u); });
    EXPECT_FALSE(run.completed);
}

TEST_F(SmallServicesTest, CountedArrayPastTheLimitIsRefused)
{
    // The largest 32-bit count: adding even one to it would wrap to 0, so a limit check has to
    // come before such arithmetic.
    const AbortRun run = runExpectingAbort([&] { player->newCountedAtomArray(0xFFFFFFFFu); });
    EXPECT_FALSE(run.completed);
}

// ---- Classic objects

void addDataNative(NativeCallInfo* call)
{
    // The sum starts from the data word given when the function was made, so the result proves
    // that both the word and the arguments arrived: data 5 with argument 2 gives 7, and 40 with -1
    // gives 39.
    int32_t sum = static_cast<int32_t>(call->methodIndex);
    for (uint32_t i = 0; i < call->argc; ++i)
        sum += call->argv[i].intValue();
    call->result = ScriptAtom::integer(sum);
}

TEST_F(SmallServicesTest, NativeFunctionObjectIsStoredAndCallable)
{
    struct Case {
        const char* name;
        uintptr_t data;
        uint16_t flags;
        int32_t argument;
    };
    const Case cases[] = {{"plus", 5, 0, 2}, {"hidden", 40, ScriptVariable::kHidden | ScriptVariable::kNotDeletable, -1}};
    ScriptObject* owner = newObject();
    for (const Case& c : cases) {
        ScriptObject* function =
            player->newNativeFunctionObject(owner, player->internName(c.name), &addDataNative, c.data, c.flags);
        ASSERT_NE(function, nullptr);
        ScriptVariable* record = owner->findVariableByCString(c.name);
        ASSERT_NE(record, nullptr);
        // The returned function is also stored on the owner under its name, with the flags passed
        // through unchanged.
        EXPECT_EQ(record->m_value.atom().toScriptObject(), function);
        EXPECT_EQ(record->getFlags(), c.flags);
        // The argument goes on the stack before the call, which is told to take one. The result
        // must be popped afterwards so that the next row starts with nothing left over.
        player->pushArgument(ScriptAtom::integer(c.argument));
        EXPECT_TRUE(player->callMethodByName(owner, c.name, 1));
        EXPECT_EQ(player->popResult().intValue(), static_cast<int32_t>(c.data) + c.argument);
    }
    // Without an owner there is nowhere to store the function, and the call returns null.
    EXPECT_EQ(player->newNativeFunctionObject(nullptr, player->internName("x"), &addDataNative, 0, 0), nullptr);
}

// A classic native table's function carries its handler and its index:
// the TextSnapshot table is served by the display layer's snapshot natives,
// a table nobody serves gives undefined.
TEST_F(SmallServicesTest, NativeFunctionsOfTheTextSnapshotTableReachItsHandler)
{
    const struct {
        int32_t table;
        int32_t index;
        bool constructor;
        ClassicNativeHandler handler;
    } cases[] = {
        {classictextsnapshot::kNativeTable, classictextsnapshot::kConstructor, true,
         &classictextsnapshot::textSnapshotNative},
        {classictextsnapshot::kNativeTable, classictextsnapshot::kGetTextRunInfo, false,
         &classictextsnapshot::textSnapshotNative},
        {classictextsnapshot::kNativeTable + 1, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        RCScriptAtom made;
        player->newNativeFunction(c.table, c.index, c.constructor, &made);
        // An unserved table still writes a result, undefined, so there is no function object to
        // inspect for that row.
        if (!c.handler) {
            EXPECT_TRUE(made.atom().isUndefined());
            continue;
        }
        ScriptObject* function = made.atom().toScriptObject();
        ASSERT_NE(function, nullptr);
        ASSERT_NE(function->info(), nullptr);
        EXPECT_EQ(function->info()->nativeFunction, c.handler);
        EXPECT_EQ(function->info()->nativeData, static_cast<uintptr_t>(c.index));
    }
}

// A native handler is a plain function pointer and cannot capture locals, so what the setter sees
// is passed out through these globals.
SecurityContext* g_contextSeenBySetter = nullptr;
std::string g_textSeenBySetter;

void recordVersionSetter(NativeCallInfo* call)
{
    auto* core = static_cast<CorePlayer*>(call->player);
    g_contextSeenBySetter = core->activeSecurityContext();
    if (call->argc > 0) {
        char* t = core->atomToNewCString(call->argv[0]);
        g_textSeenBySetter = t ? t : "";
        Krgc::systemFree(t);
    }
}

TEST_F(SmallServicesTest, VersionVariableIsSetWithoutTheActiveContext)
{
    ScriptPlayer* movie = rootWithPeriod(50);
    // The movie's object belongs to no context: a write made under the
    // running content's context would be refused.
    ScriptObject* root = movie->ensureScriptObject();
    SecurityContext* active = player->securityContextTable().contextForUrl("http://one.test/a.swf", 9);
    ASSERT_NE(active, nullptr);
    player->setActiveSecurityContext(active);
    // This refused write proves that the active context really blocks the object. Without it, the
    // version write below could succeed for the wrong reason.
    ASSERT_EQ(root->setVariableByCString("probe", ScriptAtom::integer(1), 0), false);
    player->setVersionVariable(movie);
    // The context is lifted only for the write, and the caller's own must be back in place on
    // return.
    EXPECT_EQ(player->activeSecurityContext(), active);
    player->setActiveSecurityContext(nullptr);
    EXPECT_EQ(text(valueOf(root, "$version")), "IOS 10,2,153,1");

    // An accessor on the name sees the assignment made with no active
    // context.
    ASSERT_TRUE(root->deleteVariable(player->internName("$version")));
    ASSERT_TRUE(root->addPropertyByCString("$version", &recordVersionSetter, 1, 2, 0));
    // Preset to the active context, so the null expected below can only come from the setter
    // having run.
    g_contextSeenBySetter = active;
    g_textSeenBySetter.clear();
    player->setActiveSecurityContext(active);
    player->setVersionVariable(movie);
    EXPECT_EQ(g_contextSeenBySetter, nullptr);
    EXPECT_EQ(g_textSeenBySetter, "IOS 10,2,153,1");
    EXPECT_EQ(player->activeSecurityContext(), active);
    // A null movie must be accepted, and simply returning is the whole check.
    player->setVersionVariable(nullptr);
}

TEST_F(SmallServicesTest, ConnectionObjectStartsUnconnected)
{
    ScriptObject* object = newObject();
    player->initConnectionObject(object);
    EXPECT_EQ(object->kind(), 15);
    ScriptVariable* connected = object->findVariableByCString("isConnected");
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->m_value.atom().word(), ScriptAtom::boolean(false).word());
    EXPECT_EQ(connected->getFlags(), 7);
    EXPECT_EQ(text(valueOf(object, "contentType")), "application/x-kcs");
    player->initConnectionObject(nullptr);
}

TEST_F(SmallServicesTest, TransformRecordOnlyFromKindThirtySeven)
{
    uint32_t record[CorePlayer::kTransformRecordWords];
    // The words come out as 7, 0x1007, 0x2007 and so on. They are distinct and not zero, so a
    // swapped word or an unwritten one cannot pass for a correct copy.
    for (int i = 0; i < CorePlayer::kTransformRecordWords; ++i)
        record[i] = 0x1000u * static_cast<uint32_t>(i) + 7u;
    struct Case {
        uint8_t kind;
        bool withData;
        bool read;
    };
    // Both conditions are needed: kind 37 and native data that is set. If either is missing the
    // call returns false and leaves the output zeroed.
    const Case cases[] = {{37, true, true}, {36, true, false}, {0, true, false}, {37, false, false}};
    for (const Case& c : cases) {
        ScriptObject* object = newObject();
        object->setKind(c.kind);
        if (c.withData)
            object->setNativeData(reinterpret_cast<uintptr_t>(record));
        uint32_t out[CorePlayer::kTransformRecordWords] = {};
        EXPECT_EQ(player->readTransformRecord(ScriptAtom::ofPointer(object, ScriptAtom::kObject), out), c.read)
            << int(c.kind);
        for (int i = 0; i < CorePlayer::kTransformRecordWords; ++i)
            EXPECT_EQ(out[i], c.read ? record[i] : 0u) << i;
        // The record lives on this stack frame, so the object must not keep its address after the
        // row is done.
        object->setNativeData(0);
    }
    uint32_t out[CorePlayer::kTransformRecordWords] = {};
    // An integer whose value happens to be 37 is not an object of kind 37, so it is refused like
    // undefined.
    EXPECT_FALSE(player->readTransformRecord(ScriptAtom::integer(37), out));
    EXPECT_FALSE(player->readTransformRecord(ScriptAtom::undefined(), out));
}

// ---- Movies and actions

class ActionCountingPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    int runs = 0;
    // Counts the call and then runs the real one, so the player behaves as usual while being
    // watched.
    void doActions(int flag) override
    {
        ++runs;
        CorePlayer::doActions(flag);
    }
};

TEST_F(SmallServicesTest, QueuedActionsRunFromVersionSix)
{
    // The fixture's player is destroyed before its replacement is built on the same globals and
    // collector, so the two never exist at once. The movie is made afterwards because it must
    // belong to the new player.
    player.reset();
    auto* counting = new ActionCountingPlayer(&globals, gc);
    player.reset(counting);
    ScriptPlayer* movie = rootWithPeriod(50);
    struct Case {
        int version;
        int runs;
    };
    // The switch lies between 5 and 6: version 5 leaves the count at 0, while version 6 runs the
    // actions exactly once.
    for (const Case& c : {Case{4, 0}, Case{5, 0}, Case{6, 1}, Case{10, 1}}) {
        movie->m_version = c.version;
        counting->runs = 0;
        counting->doActionsIfVersion6();
        EXPECT_EQ(counting->runs, c.runs) << c.version;
    }
}

TEST_F(SmallServicesTest, MovieFoundByItsLoader)
{
    ScriptPlayer* root = rootWithPeriod(50);
    ScriptPlayer* level = player->openLevel(player->mainDisplayList(), 3, false, true);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level, root);
    // Only the addresses of these integers matter. They stand in for loaders as distinct pointers
    // and must not be read through.
    int loaders[3] = {};
    root->m_loader = reinterpret_cast<tolvane::LoaderObject*>(&loaders[0]);
    level->m_loader = reinterpret_cast<tolvane::LoaderObject*>(&loaders[1]);
    EXPECT_EQ(player->findMovieByOwner(&loaders[0]), root);
    EXPECT_EQ(player->findMovieByOwner(&loaders[1]), level);
    EXPECT_EQ(player->findMovieByOwner(&loaders[2]), nullptr);
    // Null finds no movie, so a movie without a loader is not mistaken for a match.
    EXPECT_EQ(player->findMovieByOwner(nullptr), nullptr);
    // The fake loaders are cleared before the fixture takes the movies down, as they point into
    // this stack frame.
    root->m_loader = nullptr;
    level->m_loader = nullptr;
}

// ---- Listeners

TEST_F(SmallServicesTest, ListenersCountAdditionsFromVersionTen)
{
    ScriptPlayer* movie = rootWithPeriod(50);
    ScriptObject* object = newObject();
    int tags[2] = {};
    struct Case {
        int version;
        int32_t afterTwoAddsAndOneRemoval;
        int32_t afterSecondRemoval;
    };
    // For the doubled entry, version 9 keeps no count, so one removal drops it. Version 10 counts
    // two additions, so the first removal leaves it in place and the second drops it.
    for (const Case& c : {Case{9, 0, 0}, Case{10, 1, 0}, Case{11, 1, 0}}) {
        movie->m_version = c.version;
        player->addListener(object, &tags[0]);
        player->addListener(object, &tags[0]);
        // The same object with other data is another entry.
        player->addListener(object, &tags[1]);
        // Three additions give two entries under either rule, because a repeated pair never takes
        // a second slot.
        EXPECT_EQ(player->listenerCount(), 2) << c.version;
        EXPECT_GE(player->findListener(object, &tags[0]), 0);
        player->removeListener(object, &tags[0]);
        // The entry for the other tag is still in the list, and the subtraction leaves it out of
        // the comparison.
        EXPECT_EQ(player->listenerCount() - 1, c.afterTwoAddsAndOneRemoval) << c.version;
        EXPECT_EQ(player->findListener(object, &tags[0]) >= 0, c.afterTwoAddsAndOneRemoval == 1) << c.version;
        // For version 9 the pair is already gone, so this also checks that removing an absent
        // entry changes nothing.
        player->removeListener(object, &tags[0]);
        EXPECT_EQ(player->listenerCount() - 1, c.afterSecondRemoval) << c.version;
        EXPECT_EQ(player->findListener(object, &tags[1]), 0) << "the other entry moves down";
        player->removeListener(object, &tags[1]);
        EXPECT_EQ(player->listenerCount(), 0);
    }
    EXPECT_EQ(player->findListener(nullptr, nullptr), -1);
}

// ---- Dead scripts

void* failingSystemMalloc(size_t)
{
    return nullptr;
}

TEST_F(SmallServicesTest, DeadScriptsWaitForTheSweepUnlessTheListIsFull)
{
    for (int i = 0; i < 3; ++i)
        player->pushCleanup(Krgc::systemAlloc(16 + i));
    EXPECT_EQ(player->pendingCleanupCount(), 3u);
    // Without room for a node the data goes at once (the sanitizer run
    // sees it freed).
    void* data = Krgc::systemAlloc(32);
    // The data is allocated before the swap, since that allocation would fail as well. The real
    // allocator is put back straight after the one call under test, before anything else needs
    // memory.
    Krgc::SystemMalloc previous = Krgc::replaceSystemMalloc(&failingSystemMalloc);
    player->pushCleanup(data);
    Krgc::replaceSystemMalloc(previous);
    // The count is still three: the fourth block never joined the list, so the sweep below has
    // only the first three to free.
    EXPECT_EQ(player->pendingCleanupCount(), 3u);
    player->freeDeadScripts();
    EXPECT_EQ(player->pendingCleanupCount(), 0u);
    player->pushCleanup(Krgc::systemAlloc(8));
    EXPECT_EQ(player->pendingCleanupCount(), 1u) << "the player's shutdown frees the rest";
}

// ---- Sound and redraw regions

TEST_F(SmallServicesTest, SoundCounterFollowsItsChanges)
{
    struct Case {
        int32_t delta;
        int32_t count;
    };
    // The rows build on each other from a counter at 0: +1 gives 1, +2 gives 3, -1 gives 2 and -2
    // returns to 0. Their order therefore matters.
    for (const Case& c : {Case{1, 1}, Case{2, 3}, Case{-1, 2}, Case{-2, 0}})  {
        player->changeSoundCounter(c.delta);
        EXPECT_EQ(player->soundActivityCount(), c.count) << c.delta;
    }
}

TEST_F(SmallServicesTest, RedrawRegionsColourIsOpaqueAndTurningOffRedrawsAll)
{
    DisplayList* list = player->mainDisplayList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->redrawRegionsColor, 0xFFFF0000u);
    struct Case {
        uint32_t asked;
        uint32_t kept;
    };
    // The top byte is forced to FF and the colour bits are kept: 0x80ABCDEF becomes 0xFFABCDEF, so
    // a half-transparent request ends up opaque.
    for (const Case& c : {Case{0x00123456u, 0xFF123456u}, Case{0x80ABCDEFu, 0xFFABCDEFu}, Case{0xFF00FF00u, 0xFF00FF00u}}) {
        player->setShowRedrawRegions(c.asked);
        EXPECT_EQ(list->redrawRegionsColor, c.kept);
    }

    TestContextView view;
    MemoryDisplayContext context(&view, 40, 30);
    list->setDisplayContext(&context);
    ASSERT_NE(list->mainSurface, nullptr);
    SubDisp* surface = list->mainSurface;
    // Attaching the context may already have marked the surface dirty. Emptying the count and the
    // union makes whatever appears later the work of the mode calls.
    surface->dirtyCount = 0;
    surface->dirtyUnion = SRECT{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    player->setRedrawRegionsMode(true);
    EXPECT_EQ(player->m_showRedrawRegions, 1);
    EXPECT_EQ(surface->dirtyCount, 0) << "turning on redraws nothing";
    player->setRedrawRegionsMode(false);
    EXPECT_EQ(player->m_showRedrawRegions, 0);
    // A count above zero is not enough, since a small region would satisfy it. The four checks
    // that follow require the union to cover the surface's whole bounds.
    ASSERT_GT(surface->dirtyCount, 0);
    EXPECT_LE(surface->dirtyUnion.xmin, surface->bounds.xmin);
    EXPECT_LE(surface->dirtyUnion.ymin, surface->bounds.ymin);
    EXPECT_GE(surface->dirtyUnion.xmax, surface->bounds.xmax);
    EXPECT_GE(surface->dirtyUnion.ymax, surface->bounds.ymax);
    // The context and its view are locals, so the list must let go of them before they are
    // destroyed.
    list->setDisplayContext(nullptr);
}

// ---- Security decisions waited for

TEST_F(SmallServicesTest, WaitedDecisionWritesItsResultWord)
{
    struct Case {
        bool waiting;
        bool word;
        int32_t decision;
        int32_t result;
    };
    // The result word is written only when the decision is being waited for and a word was
    // supplied. Allowed then gives 1 and denied gives 4; in the other two rows the word stays
    // undecided.
    const Case cases[] = {
        {true, true, SecurityCallbackData::kDecisionAllowed, 1},
        {true, true, SecurityCallbackData::kDecisionDenied, 4},
        {false, true, SecurityCallbackData::kDecisionAllowed, SecurityCallbackData::kUndecided},
        {true, false, SecurityCallbackData::kDecisionAllowed, SecurityCallbackData::kUndecided},
    };
    for (const Case& c : cases) {
        int32_t word = SecurityCallbackData::kUndecided;
        // A root sized by its heap block: made with new.
        std::unique_ptr<SecurityCallbackData> decision(
            new SecurityCallbackData(player.get(), nullptr, &CorePlayer::onSecurityDecision, "http://a.test/",
                                     "http://b.test/x", "http://b.test/x", "", 1, true, false));
        decision->setNoWait(c.waiting, c.word ? &word : nullptr);
        // The handler is called directly with the decision, so the test needs no dialog or network
        // to reach the write.
        CorePlayer::onSecurityDecision(decision.get(), c.decision);
        EXPECT_EQ(word, c.result) << c.waiting << c.word << c.decision;
    }
}

// ---- Text-field bindings

struct BindingLinks {
    // Keeps each field's follower outside the field itself. The table reaches the links only
    // through the two callbacks and the owner pointer, so no real text field is needed.
    std::map<RichEdit*, RichEdit*> next;
    static RichEdit* read(void* owner, RichEdit* field)
    {
        auto& links = static_cast<BindingLinks*>(owner)->next;
        auto it = links.find(field);
        return it == links.end() ? nullptr : it->second;
    }
    static void write(void* owner, RichEdit* field, RichEdit* following)
    {
        // Assignment replaces an earlier link, so a field has at most one follower.
        static_cast<BindingLinks*>(owner)->next[field] = following;
    }
};

TEST(EditTextBindings, NewestFieldLeadsAndChainsTheEarlierOne)
{
    EditTextTable table;
    table.setCaseSensitive(false);
    BindingLinks links;
    // Four distinct addresses serve as fields. They are used as keys and compared, and must not be
    // read through.
    char slots[4] = {};
    RichEdit* fields[4];
    for (int i = 0; i < 4; ++i)
        fields[i] = reinterpret_cast<RichEdit*>(&slots[i]);
    // The name is copied: the caller's buffer may change afterwards.
    char name[] = "score";
    table.addBinding(name, fields[0], &links, &BindingLinks::write);
    name[0] = 'x';
    EXPECT_EQ(table.firstRecord("score"), fields[0]);
    // The first field of a name has no follower, which is what ends the chain.
    EXPECT_EQ(BindingLinks::read(&links, fields[0]), nullptr);

    table.addBinding("score", fields[1], &links, &BindingLinks::write);
    // Case is ignored in this table, so this joins the chain of \"score\" and becomes its new
    // leader.
    table.addBinding("SCORE", fields[2], &links, &BindingLinks::write);
    table.addBinding("other", fields[3], &links, &BindingLinks::write);
    EXPECT_EQ(table.firstRecord("score"), fields[2]);
    std::vector<RichEdit*> chain;
    // The limit of eight ends the walk if a wrong link ever makes the chain circular, so the test
    // fails on the comparison instead of hanging.
    for (RichEdit* f = table.firstRecord("score"); f && chain.size() < 8; f = BindingLinks::read(&links, f))
        chain.push_back(f);
    EXPECT_EQ(chain, (std::vector<RichEdit*>{fields[2], fields[1], fields[0]}));
    EXPECT_EQ(table.firstRecord("other"), fields[3]);
    EXPECT_EQ(BindingLinks::read(&links, fields[3]), nullptr);

    // Removing the leader hands the name to its follower.
    table.removeBinding("score", fields[2], &links, &BindingLinks::read, &BindingLinks::write);
    EXPECT_EQ(table.firstRecord("score"), fields[1]);
}

}  // namespace small_services_test
